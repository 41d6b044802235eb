/*
 * Picks the separator of a delimited text from its first record: the head is run through
 * NormalizadorFinDeLinea, then each candidate is counted outside quotes up to the first LF.
 */
#include <array>
#include <vector>

#include "nucleo/csv.hpp"

namespace nucleo {

uint8_t detectar_separador(std::span<const uint8_t> cabeza) {
  std::vector<uint8_t> copia;
  copia.reserve(cabeza.size());
  NormalizadorFinDeLinea normalizador;
  normalizador.normalizar(cabeza, copia);

  static constexpr std::array<uint8_t, 4> CANDIDATOS = {',', ';', '\t', '|'};
  std::array<uint64_t, 4> cuentas{};
  bool en_comillas = false;
  for (size_t i = 0; i < copia.size(); ++i) {
    uint8_t b = copia[i];
    if (b == '"') {
      // A doubled quote inside quotes is content and keeps the state.
      if (en_comillas && i + 1 < copia.size() && copia[i + 1] == '"') {
        ++i;
      } else {
        en_comillas = !en_comillas;
      }
      continue;
    }
    if (en_comillas) continue;
    if (b == '\n') break;
    for (size_t c = 0; c < CANDIDATOS.size(); ++c)
      if (b == CANDIDATOS[c]) ++cuentas[c];
  }
  // Ties and zero counts go to the earlier candidate, so ',' is the default.
  size_t elegido = 0;
  for (size_t c = 1; c < CANDIDATOS.size(); ++c)
    if (cuentas[c] > cuentas[elegido]) elegido = c;
  return CANDIDATOS[elegido];
}

}  // namespace nucleo
