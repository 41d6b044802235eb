#include "base/argumentos.hpp"

#include "base/json.hpp"
#include "base/texto.hpp"

namespace base {

namespace {

// The code unit of the \uXXXX escape at `i` (where crudo[i] is the backslash), or -1.
int unidad(std::string_view crudo, std::size_t i) {
  if (i + 6 > crudo.size() || crudo[i] != '\\' || crudo[i + 1] != 'u') return -1;
  int u = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    int h = valor_hex(crudo[k]);
    if (h < 0) return -1;
    u = u * 16 + h;
  }
  return u;
}

}  // namespace

std::string argumento_rechazado(std::string_view clave, std::string_view orden, std::string_view detalle) {
  std::string s = "invalid args `";
  s.append(clave).append("` for command `").append(orden).append("`: ").append(detalle);
  return s;
}

std::string falta_clave(std::string_view orden, std::string_view clave) {
  std::string s = "command ";
  s.append(orden).append(" missing required key ").append(clave);
  return s;
}

std::string tipo_invalido(std::string_view descripcion, std::string_view esperado) {
  std::string s = "invalid type: ";
  s.append(descripcion).append(", expected ").append(esperado);
  return s;
}

std::string valor_invalido(std::string_view descripcion, std::string_view esperado) {
  std::string s = "invalid value: ";
  s.append(descripcion).append(", expected ").append(esperado);
  return s;
}

std::string describir_texto(std::string_view texto) {
  std::string s = "string ";
  EscritorJson w(s);
  w.texto(texto);
  return s;
}

std::optional<std::string> sustituto_solitario(std::string_view crudo) {
  for (std::size_t i = 0; i < crudo.size(); ++i) {
    if (crudo[i] != '\\') continue;
    int u = unidad(crudo, i);
    if (u < 0) {
      ++i;  // another escape: skip the escaped character
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return std::string(crudo.substr(i, 6));
    if (u >= 0xD800 && u <= 0xDBFF) {
      int baja = unidad(crudo, i + 6);
      if (baja < 0xDC00 || baja > 0xDFFF) return std::string(crudo.substr(i, 6));
      i += 6;
    }
    i += 5;
  }
  return std::nullopt;
}

std::string describir_sustituto_solitario(std::string_view escape) {
  std::string s = "string with a lone surrogate `";
  s.append(escape).append("`");
  return s;
}

}  // namespace base
