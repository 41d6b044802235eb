#pragma once
// The one gate between a file name sent by the page and a project folder: an
// accepted name is a plain file directly inside the folder, of a project's kinds.

#include <cstddef>
#include <string_view>

namespace zurvo {

inline constexpr std::string_view MANIFIESTO = ".zurvo-manifiesto.json";
inline constexpr std::size_t NOMBRE_DE_PROYECTO_MAX = 128;

// True when `nombre` (UTF-8) is the manifest or a stem of letters, digits,
// space, hyphen and low line, one dot and one of the project's extensions.
bool nombre_de_proyecto(std::string_view nombre);

}  // namespace zurvo
