#pragma once
// The parts of a path, taken from its text alone (nothing is looked up).

#include <string>
#include <string_view>

namespace base {

// The file name of a path: its last component, ignoring trailing separators
// and "." components; empty for the root or when the last component is "..".
std::string_view nombre_de_ruta(std::string_view ruta);

// A path cut at its last separator: the folder before it ("." when there is
// none, "/" when it is the first character) and the text after it, which is
// empty when the path ends with a separator.
struct PartesDeRuta {
  std::string carpeta;
  std::string nombre;
};
PartesDeRuta partir_ruta(std::string_view ruta);

}  // namespace base
