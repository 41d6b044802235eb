// The project file-name rule against the set it accepts, written plainly: the
// manifest, or a stem of letters, digits, space, hyphen and low line, one dot
// and one of the eight extensions, at most 128 bytes. An accepted name never
// leaves the folder it is joined to.

#include <array>
#include <string>

#include "exigir.hpp"
#include "nombre_de_proyecto.hpp"

namespace {

constexpr std::array<std::string_view, 8> EXTENSIONES = {"R", "py", "md", "csv", "txt", "json", "zurvo", "Rproj"};

bool del_alfabeto(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
}

bool aceptado(std::string_view n) {
  if (n == ".zurvo-manifiesto.json") return true;
  if (n.size() > 128) return false;
  size_t i = 0;
  while (i < n.size() && del_alfabeto(static_cast<unsigned char>(n[i]))) ++i;
  if (i == 0 || i == n.size() || n[i] != '.') return false;
  std::string_view extension = n.substr(i + 1);
  for (auto e : EXTENSIONES)
    if (extension == e) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  std::string_view nombre(reinterpret_cast<const char*>(datos), tam);
  bool si = zurvo::nombre_de_proyecto(nombre);
  EXIGIR(si == aceptado(nombre));
  if (si) {
    EXIGIR(nombre.find('/') == std::string_view::npos && nombre.find('\0') == std::string_view::npos);
    EXIGIR(nombre != "." && nombre != "..");
  }
  return 0;
}
