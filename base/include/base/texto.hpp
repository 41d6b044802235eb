#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

// Lossy UTF-8 decode: each maximal ill-formed subpart becomes one U+FFFD.
std::string utf8_con_reemplazo(std::string_view bytes);

// Appends the lossy decode of `bytes` to `salida`.
void anadir_utf8_con_reemplazo(std::string& salida, std::string_view bytes);

bool es_utf8_valido(std::string_view bytes);

// Trims leading and trailing Unicode White_Space (U+FEFF is not white space).
// The input must be valid UTF-8.
std::string_view recortar(std::string_view utf8);

// True when `utf8` is empty or made only of White_Space characters.
bool es_blanco(std::string_view utf8);

// The value of a hexadecimal digit, or -1 when `c` is not one.
constexpr int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `bytes` as lowercase hexadecimal, two digits per byte.
std::string en_hex(std::span<const uint8_t> bytes);

// The whole-MB figure shown in messages: bytes / 1,048,576, rounded down.
constexpr uint64_t megas_enteros(uint64_t bytes) { return bytes / 1048576u; }

}  // namespace base
