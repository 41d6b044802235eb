#pragma once
// Reading a command's arguments by key, with the channel's refusal texts:
// "invalid args `{}` for command `{}`: {}".

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zurvo {

// Thrown when an argument is absent or of the wrong type; the message is the
// one the page receives.
struct ErrorArgumento {
  std::string mensaje;
};

class Argumentos {
 public:
  Argumentos(std::string orden, std::string_view args_json);
  Argumentos(const Argumentos&) = delete;
  Argumentos& operator=(const Argumentos&) = delete;

  std::string texto(std::string_view clave);
  uint64_t entero(std::string_view clave);
  uint16_t entero_u16(std::string_view clave);
  // Absent and null both mean "not given".
  std::optional<uint64_t> entero_opcional(std::string_view clave);
  std::vector<std::string> textos(std::string_view clave);
  // An array of whole numbers 0 to 255.
  std::vector<uint8_t> bytes(std::string_view clave);

  // For decoders of their own: the value of a required key.
  simdjson::ondemand::value valor(std::string_view clave);
  [[noreturn]] void fallar(std::string_view clave, std::string_view detalle) const;

  const std::string& orden() const { return orden_; }

 private:
  std::optional<simdjson::ondemand::value> buscar(std::string_view clave);
  std::optional<simdjson::ondemand::value> buscar_escrita_con_escapes(std::string_view clave);
  std::optional<simdjson::ondemand::value> abandonar();
  uint64_t entero_de(std::string_view clave, simdjson::ondemand::value v, std::string_view esperado,
                     uint64_t maximo);

  std::string orden_;
  simdjson::padded_string json_;
  simdjson::ondemand::parser parser_;
  simdjson::ondemand::document doc_;
  simdjson::ondemand::object objeto_;
  bool con_escapes_;
  std::optional<std::vector<std::string>> claves_;  // the keys unescaped, once needed
  bool es_objeto_ = false;
};

// How the decoder names a value that did not fit: "integer `-1`", "string \"x\"", "sequence".
std::string describir_inesperado(simdjson::ondemand::value v);
// "invalid type: {}, expected {}".
std::string tipo_invalido(simdjson::ondemand::value v, std::string_view esperado);

}  // namespace zurvo
