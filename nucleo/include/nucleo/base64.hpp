#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nucleo {

// RFC 4648 section 4: standard alphabet, '=' padding, no line breaks.
std::string codificar_base64(std::span<const uint8_t> bytes);

// Appends the encoding to `salida`, growing it once by exactly 4*ceil(n/3).
void anadir_base64(std::string& salida, std::span<const uint8_t> bytes);

}  // namespace nucleo
