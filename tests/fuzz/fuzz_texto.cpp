// Lossy UTF-8 and White_Space trimming against the plain references.
// The lossy decode is valid UTF-8, leaves valid input unchanged and replaces
// exactly the maximal ill-formed subparts; trimming is idempotent, leaves no
// White_Space at either end and only cuts from the ends.

#include <string>

#include "exigir.hpp"
#include "nucleo/texto.hpp"
#include "referencia.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  std::string bytes(reinterpret_cast<const char*>(datos), tam);

  std::string texto = nucleo::utf8_con_reemplazo(bytes);
  EXIGIR(texto == referencia::decodificar(bytes));
  EXIGIR(nucleo::es_utf8_valido(texto));
  EXIGIR(nucleo::es_utf8_valido(bytes) == (texto == bytes));

  // Appending decodes the same way after any prefix.
  std::string anadido = "pre";
  nucleo::anadir_utf8_con_reemplazo(anadido, bytes);
  EXIGIR(anadido == "pre" + texto);

  std::string_view recortado = nucleo::recortar(texto);
  EXIGIR(std::string(recortado) == referencia::recortar(texto));
  EXIGIR(nucleo::recortar(recortado) == recortado);
  EXIGIR(recortado.empty() ||
         (recortado.data() >= texto.data() && recortado.data() + recortado.size() <= texto.data() + texto.size()));
  EXIGIR(nucleo::es_blanco(texto) == recortado.empty());
  return 0;
}
