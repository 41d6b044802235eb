#pragma once
// Reading a command's arguments by key, and the texts with which they are
// refused: "invalid args `{}` for command `{}`: {}" and the details it carries.

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Thrown when an argument is absent or of the wrong type; the message is the
// one the page receives, and the command has had no effect.
struct ErrorArgumento {
  std::string mensaje;
};

class Argumentos {
 public:
  // `orden` is the name the refusal texts give the command. Whitespace around
  // the text is accepted; a text that is not an object has no keys. When
  // `legibles` bytes from the text's start can be read (the text and the
  // parser's padding after it), the text is parsed where it lies and must
  // outlive this object; otherwise it is copied.
  Argumentos(std::string_view orden, std::string_view args_json, std::size_t legibles = 0);
  Argumentos(const Argumentos&) = delete;
  Argumentos& operator=(const Argumentos&) = delete;

  // A required key given as null is there, of the wrong type.
  std::string texto(std::string_view clave);
  uint64_t entero(std::string_view clave);
  uint16_t entero_u16(std::string_view clave);
  uint32_t entero_u32(std::string_view clave);
  double numero(std::string_view clave);
  std::vector<std::string> textos(std::string_view clave);
  // An array of whole numbers 0 to 255.
  std::vector<uint8_t> bytes(std::string_view clave);

  // Absent and null both mean "not given"; another type is refused.
  std::optional<std::string> texto_opcional(std::string_view clave);
  std::optional<bool> booleano_opcional(std::string_view clave);
  std::optional<int32_t> entero_i32_opcional(std::string_view clave);
  std::optional<uint64_t> entero_opcional(std::string_view clave);
  // The value as minified JSON text; refused when it is not well formed.
  std::optional<std::string> json_opcional(std::string_view clave);

  // For decoders of their own: the value of a required key, or of an optional
  // one (absent or null being nothing).
  simdjson::ondemand::value valor(std::string_view clave);
  std::optional<simdjson::ondemand::value> valor_opcional(std::string_view clave);
  [[noreturn]] void fallar(std::string_view clave, std::string_view detalle) const;
  [[noreturn]] void fallar_tipo(std::string_view clave, simdjson::ondemand::value v,
                                std::string_view esperado) const;

  const std::string& orden() const { return orden_; }

 private:
  std::optional<simdjson::ondemand::value> buscar(std::string_view clave);
  std::optional<simdjson::ondemand::value> buscar_escrita_con_escapes(std::string_view clave);
  std::optional<simdjson::ondemand::value> abandonar();
  uint64_t entero_de(std::string_view clave, simdjson::ondemand::value v, std::string_view esperado,
                     uint64_t maximo);

  std::string orden_;
  simdjson::padded_string json_;  // the copy of a text that has no room for the padding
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

}  // namespace base
