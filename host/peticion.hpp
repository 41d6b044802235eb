#pragma once
// What a command gets: the application, the call and its arguments; and the one
// way a command hands work to the blocking pool and answers from there.

#include <functional>
#include <optional>
#include <string>

#include "argumentos.hpp"
#include "armadel/aplicacion.hpp"

namespace zurvo {

struct Peticion {
  Peticion(armadel::Aplicacion& a, armadel::Llamada l)
      : app(a), llamada(std::move(l)), args(llamada.nombre, llamada.args_json) {}

  armadel::Aplicacion& app;
  armadel::Llamada llamada;
  Argumentos args;
};

// A command answers now (a value) or has arranged to answer later (nullopt).
using Contestacion = std::optional<armadel::Respuesta>;

// Runs trabajo on the blocking pool and replies with its result. An exception
// that escapes it is the work's abnormal end: the reply is prefijo followed by
// the exception's text.
Contestacion responder_desde_bloqueante(Peticion& p, std::string prefijo,
                                        std::function<armadel::Respuesta()> trabajo);

}  // namespace zurvo
