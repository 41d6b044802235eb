#pragma once
// Reading a facility command's arguments, with the channel's refusal text:
// "invalid args `{}` for command `{}`: {}". A refusal is thrown as
// ErrorArgumentoFacilidad and answered by the gate before the command has any effect.

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace armadel {

struct ErrorArgumentoFacilidad {
  std::string mensaje;
};

class ArgumentosFacilidad {
 public:
  // `orden` is the command's name within its area ("listen", "message").
  ArgumentosFacilidad(std::string_view orden, const std::string& args_json);
  ArgumentosFacilidad(const ArgumentosFacilidad&) = delete;
  ArgumentosFacilidad& operator=(const ArgumentosFacilidad&) = delete;

  std::string texto(const char* clave);
  // Absent and null both mean "not given"; another type is refused.
  std::optional<std::string> texto_opcional(const char* clave);
  std::optional<bool> booleano_opcional(const char* clave);
  std::optional<int32_t> entero_i32_opcional(const char* clave);
  uint32_t entero_u32(const char* clave);
  double numero(const char* clave);
  // The raw element, absent or null being nullopt.
  std::optional<simdjson::dom::element> elemento(const char* clave);

  [[noreturn]] void fallar(std::string_view clave, std::string_view detalle) const;
  [[noreturn]] void tipo_invalido(std::string_view clave, simdjson::dom::element v,
                                  std::string_view esperado) const;

 private:
  simdjson::dom::element exigir(const char* clave);

  std::string orden_;
  simdjson::dom::parser parser_;
  simdjson::dom::object objeto_;
  bool es_objeto_ = false;
};

}  // namespace armadel
