/*
 * Checks a file name sent by the page before it is used inside a project folder. The manifest name
 * is accepted as it is. Any other name must pass quick rejections (length, leading dot, slashes,
 * '..', colon, control bytes) and then split at its last dot into a stem of allowed ASCII
 * characters and an extension from a fixed list.
 */
#include "nombre_de_proyecto.hpp"

#include <algorithm>
#include <array>

namespace zurvo {

namespace {

// Extensions are compared exactly, so case matters: 'r' or 'CSV' is rejected.
constexpr std::array<std::string_view, 8> EXTENSIONES = {"R", "py", "md", "csv", "txt", "json", "zurvo", "Rproj"};

// C0, DEL and C1 (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool tiene_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < s.size()) {
      auto c = static_cast<unsigned char>(s[i + 1]);
      if (c >= 0x80 && c <= 0x9F) return true;
    }
  }
  return false;
}

bool del_alfabeto(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
}

}  // namespace

bool nombre_de_proyecto(std::string_view nombre) {
  // This must come before the leading-dot test, which the manifest's own name would fail.
  if (nombre == MANIFIESTO) return true;
  if (nombre.empty() || nombre.size() > NOMBRE_DE_PROYECTO_MAX) return false;
  if (nombre.front() == '.') return false;
  if (nombre.find('/') != std::string_view::npos) return false;
  if (nombre.find('\\') != std::string_view::npos) return false;
  if (nombre.find("..") != std::string_view::npos) return false;
  if (nombre.find(':') != std::string_view::npos) return false;
  if (tiene_control(nombre)) return false;
  // rfind takes the last dot. 'datos.v2.csv' splits into stem 'datos.v2' and extension 'csv', and
  // the dot in the stem then fails del_alfabeto. 'a.csv.' leaves an empty extension, which is not
  // in the list.
  auto punto = nombre.rfind('.');
  if (punto == std::string_view::npos) return false;
  std::string_view raiz = nombre.substr(0, punto);
  std::string_view extension = nombre.substr(punto + 1);
  if (raiz.empty()) return false;
  if (std::find(EXTENSIONES.begin(), EXTENSIONES.end(), extension) == EXTENSIONES.end()) return false;
  return std::all_of(raiz.begin(), raiz.end(), del_alfabeto);
}

}  // namespace zurvo
