/*
 * Splits paths as text only, never touching the file system; nombre_de_ruta skips trailing slashes
 * and "." parts, so "a/b/./" gives "b", while "/", "" or a final ".." give an empty view.
 */
#include "base/ruta.hpp"

namespace base {

std::string_view nombre_de_ruta(std::string_view ruta) {
  size_t fin = ruta.size();
  while (fin > 0) {
    while (fin > 0 && ruta[fin - 1] == '/') --fin;
    size_t ini = fin;
    while (ini > 0 && ruta[ini - 1] != '/') --ini;
    std::string_view c = ruta.substr(ini, fin - ini);
    // A leading "." names the current directory and is no file name either.
    if (c == ".") {
      fin = ini;
      continue;
    }
    if (c.empty() || c == "..") return {};
    return c;
  }
  return {};
}

PartesDeRuta partir_ruta(std::string_view ruta) {
  const size_t barra = ruta.find_last_of('/');
  // "x" gives (".", "x"), "/x" gives ("/", "x") and "a/" gives ("a", "").
  if (barra == std::string_view::npos) return {".", std::string(ruta)};
  return {barra == 0 ? "/" : std::string(ruta.substr(0, barra)), std::string(ruta.substr(barra + 1))};
}

}  // namespace base
