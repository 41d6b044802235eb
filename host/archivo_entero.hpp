#pragma once
// Whole-file reads and writes on a descriptor the caller opened; both close it.

#include <optional>
#include <string>
#include <string_view>

namespace zurvo {

// Reads to the end into `contenido`; the errno of the failure otherwise.
std::optional<int> leer_y_cerrar(int fd, std::string& contenido);
// Writes all of `contenido`, then closes; the errno of the failure otherwise.
std::optional<int> escribir_y_cerrar(int fd, std::string_view contenido);

}  // namespace zurvo
