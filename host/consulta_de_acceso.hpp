#pragma once
// The sign-in return's request line: "GET /acceso?<query>", and the query it carries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zurvo {

inline constexpr std::size_t ACCESO_CONSULTA_MAX = 16384;

// Every byte an ASCII letter or digit or one of % & + - . = _ ~ (empty passes).
bool consulta_valida(std::string_view consulta);

// The query of a request as read from a connection ("GET /acceso?<query>" on
// its first line); nothing when the request is not found.
std::optional<std::string> consulta_de(std::string_view peticion);

}  // namespace zurvo
