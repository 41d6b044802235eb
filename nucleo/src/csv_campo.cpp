#include <cstring>

#include "base/texto.hpp"
#include "csv_interno.hpp"
#include "csv_maquina.hpp"

namespace nucleo::interno {

void desentrecomillar(std::string_view crudo, std::string& salida) {
  salida.clear();
  struct Desentrecomillar {
    std::string& salida;
    void guardar(const char* p, size_t n, bool) { salida.append(p, n); }
    // A stored field ends at its separator or LF, so neither appears in it
    // outside quotes.
    bool fin_campo() { return true; }
    bool fin_registro() { return true; }
  } c{salida};
  // '"' as the separator turns the separator row of the table off.
  recorrer(crudo.data(), crudo.data() + crudo.size(), '"', EstadoCsv::FUERA, c);
}

std::string_view decodificar_y_recortar(std::string_view v, std::string& decodificado) {
  if (!todo_ascii(v.data(), v.size()) && !base::es_utf8_valido(v)) {
    decodificado.clear();
    base::anadir_utf8_con_reemplazo(decodificado, v);
    v = decodificado;
  }
  return base::recortar(v);
}

}  // namespace nucleo::interno
