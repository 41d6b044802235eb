#include <cstring>

#include "csv_interno.hpp"
#include "nucleo/texto.hpp"

namespace nucleo::interno {

void desentrecomillar(std::string_view crudo, std::string& salida) {
  salida.clear();
  // Inside a stored field a separator or LF can only appear within quotes, so
  // the three states of the byte machine reduce to quote handling.
  enum { FUERA, DENTRO, TRAS_COMILLA } estado = FUERA;
  const char* p = crudo.data();
  const char* fin = p + crudo.size();
  while (p < fin) {
    if (estado == DENTRO) {
      const auto* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(fin - p)));
      if (!q) {
        salida.append(p, static_cast<size_t>(fin - p));
        break;
      }
      salida.append(p, static_cast<size_t>(q - p));
      p = q + 1;
      estado = TRAS_COMILLA;
      continue;
    }
    char c = *p++;
    if (c == '"') {
      if (estado == TRAS_COMILLA) salida.push_back('"');
      estado = DENTRO;
    } else {
      salida.push_back(c);
      estado = FUERA;
    }
  }
}

std::string_view decodificar_y_recortar(std::string_view v, std::string& decodificado) {
  if (!todo_ascii(v.data(), v.size()) && !es_utf8_valido(v)) {
    decodificado.clear();
    anadir_utf8_con_reemplazo(decodificado, v);
    v = decodificado;
  }
  return recortar(v);
}

}  // namespace nucleo::interno
