#pragma once
// The texts with which a command's arguments are refused, for every decoder:
// "invalid args `{}` for command `{}`: {}" and the details it carries.

#include <optional>
#include <string>
#include <string_view>

namespace base {

// "invalid args `{clave}` for command `{orden}`: {detalle}".
std::string argumento_rechazado(std::string_view clave, std::string_view orden, std::string_view detalle);
// "command {orden} missing required key {clave}".
std::string falta_clave(std::string_view orden, std::string_view clave);
// "invalid type: {descripcion}, expected {esperado}".
std::string tipo_invalido(std::string_view descripcion, std::string_view esperado);
// "invalid value: {descripcion}, expected {esperado}".
std::string valor_invalido(std::string_view descripcion, std::string_view esperado);
// How a string value is named: string "texto", JSON-escaped.
std::string describir_texto(std::string_view texto);

// The first \uXXXX escape of a UTF-16 surrogate that has no partner in the JSON
// text `crudo` (a string token as written), e.g. "\ud800"; nothing when each
// surrogate escape is paired.
std::optional<std::string> sustituto_solitario(std::string_view crudo);
// How such a string is named: string with a lone surrogate `\ud800`.
std::string describir_sustituto_solitario(std::string_view escape);

}  // namespace base
