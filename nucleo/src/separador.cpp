/*
 * Guesses a CSV file's separator from its head. Line endings are normalized into a copy, and the
 * CSV machine walks the copy with ',' as the separator. The candidate counted most often outside
 * quotes wins.
 */
#include <array>
#include <vector>

#include "csv_maquina.hpp"
#include "nucleo/csv.hpp"
#include "nucleo/fin_de_linea.hpp"

namespace nucleo {

uint8_t detectar_separador(std::span<const uint8_t> cabeza) {
  std::vector<uint8_t> copia;
  copia.reserve(cabeza.size());
  NormalizadorFinDeLinea normalizador;
  normalizador.normalizar(cabeza, copia);

  static constexpr std::array<uint8_t, 4> CANDIDATOS = {',', ';', '\t', '|'};
  // The machine run with the first candidate as its separator: the others
  // are content read outside quotes.
  struct Contar {
    std::array<uint64_t, 4> cuentas{};
    void guardar(const char* p, size_t n, bool fuera) {
      if (!fuera) return;
      for (size_t i = 0; i < n; ++i)
        for (size_t c = 1; c < CANDIDATOS.size(); ++c)
          if (static_cast<uint8_t>(p[i]) == CANDIDATOS[c]) ++cuentas[c];
    }
    bool fin_campo() {
      ++cuentas[0];
      return true;
    }
    bool fin_registro() { return false; }
  } c;
  const auto* p = reinterpret_cast<const char*>(copia.data());
  interno::recorrer(p, p + copia.size(), CANDIDATOS[0], interno::EstadoCsv::FUERA, c);
  const auto& cuentas = c.cuentas;
  size_t elegido = 0;
  // Strict > keeps the earlier candidate on a tie, so equal counts, or none at all, give ','.
  for (size_t c = 1; c < CANDIDATOS.size(); ++c)
    if (cuentas[c] > cuentas[elegido]) elegido = c;
  return CANDIDATOS[elegido];
}

}  // namespace nucleo
