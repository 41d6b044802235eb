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

namespace {

inline uint64_t cargar64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline bool todo_ascii(const char* p, size_t n) {
  constexpr uint64_t ALTOS = 0x8080808080808080ull;
  if (n >= 8 && n <= 16) return ((cargar64(p) | cargar64(p + n - 8)) & ALTOS) == 0;
  size_t i = 0;
  uint64_t acumulado = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    acumulado |= w;
  }
  for (; i < n; ++i) acumulado |= static_cast<unsigned char>(p[i]);
  return (acumulado & 0x8080808080808080ull) == 0;
}

inline bool es_blanco_ascii(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::string_view valor_de_campo(std::string_view crudo, bool comillas, std::string& sin_comillas,
                                std::string& decodificado) {
  std::string_view v = crudo;
  if (comillas) {
    desentrecomillar(crudo, sin_comillas);
    v = sin_comillas;
  }
  if (v.empty()) return v;
  if (!todo_ascii(v.data(), v.size()) && !es_utf8_valido(v)) {
    decodificado.clear();
    anadir_utf8_con_reemplazo(decodificado, v);
    v = decodificado;
  }
  // Most values have nothing to trim: skip the White_Space scan.
  auto a = static_cast<unsigned char>(v.front());
  auto z = static_cast<unsigned char>(v.back());
  if (a < 0x80 && z < 0x80 && !es_blanco_ascii(a) && !es_blanco_ascii(z)) return v;
  return recortar(v);
}

}  // namespace nucleo::interno
