#pragma once
// zr-orden's output: whole JSON lines on standard output, one writer at a time.

#include <cstddef>
#include <string>

#include "armadel/respuesta.hpp"

namespace zurvo {

// Writes one line (a host event, say) and its line end.
void escribir_linea(const std::string& linea);

// A reply line whose value is kept apart and written out at the place kept for
// it, so that a successful reply of hundreds of megabytes goes out as it came,
// without a copy.
struct LineaDeRespuesta {
  std::string resto;      // the line without its value
  std::size_t hueco = 0;  // where the value goes in `resto`
  std::string valor;
};

// {"orden": NAME, "ok": VALUE} or {"orden": NAME, "error": MESSAGE}.
LineaDeRespuesta linea_de_respuesta(const std::string& orden, armadel::Respuesta r);
void escribir(const LineaDeRespuesta& l);

// Output lines that could not be written whole (a closed or full output): the
// calls they answered count as unanswered.
unsigned lineas_perdidas();

}  // namespace zurvo
