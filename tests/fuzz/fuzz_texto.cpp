// Lossy UTF-8 and White_Space trimming against the plain references.
// The lossy decode is valid UTF-8, leaves valid input unchanged and replaces
// exactly the maximal ill-formed subparts; trimming is idempotent, leaves no
// White_Space at either end and only cuts from the ends.

#include <string>

#include "base/texto.hpp"
#include "exigir.hpp"
#include "referencia.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  std::string bytes(reinterpret_cast<const char*>(datos), tam);

  std::string texto = base::utf8_con_reemplazo(bytes);
  EXIGIR(texto == referencia::decodificar(bytes));
  EXIGIR(base::es_utf8_valido(texto));
  EXIGIR(base::es_utf8_valido(bytes) == (texto == bytes));

  // Appending decodes the same way after any prefix.
  std::string anadido = "pre";
  base::anadir_utf8_con_reemplazo(anadido, bytes);
  EXIGIR(anadido == "pre" + texto);

  std::string_view recortado = base::recortar(texto);
  EXIGIR(std::string(recortado) == referencia::recortar(texto));
  EXIGIR(base::recortar(recortado) == recortado);
  EXIGIR(recortado.empty() ||
         (recortado.data() >= texto.data() && recortado.data() + recortado.size() <= texto.data() + texto.size()));
  EXIGIR(base::es_blanco(texto) == recortado.empty());
  return 0;
}
