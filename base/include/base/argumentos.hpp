#pragma once
// Reading a command's arguments by key, and the texts with which they are
// refused: "invalid args `{}` for command `{}`: {}" and the details it carries.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The bytes a text must have readable after its end for Argumentos to parse it
// where it lies.
inline constexpr std::size_t RELLENO_ARGUMENTOS = 64;

// A list of texts under a name, as listas_con_nombre_opcional reads it.
struct ListaConNombre {
  std::string nombre;
  std::vector<std::string> textos;
};

class Argumentos {
 public:
  // `orden` is the name the refusal texts give the command. Whitespace around
  // the text is accepted; a text that is not an object has no keys. When
  // `legibles` bytes from the text's start can be read (the text and
  // RELLENO_ARGUMENTOS bytes after it), the text is parsed where it lies and
  // must outlive this object; otherwise it is copied.
  Argumentos(std::string_view orden, std::string_view args_json, std::size_t legibles = 0);
  Argumentos(const Argumentos&) = delete;
  Argumentos& operator=(const Argumentos&) = delete;
  ~Argumentos();

  // A required key given as null is there, of the wrong type.
  std::string texto(std::string_view clave);
  uint64_t entero(std::string_view clave);
  uint16_t entero_u16(std::string_view clave);
  uint32_t entero_u32(std::string_view clave);
  double numero(std::string_view clave);
  std::vector<std::string> textos(std::string_view clave);
  // An array of whole numbers 0 to 255.
  std::vector<uint8_t> bytes(std::string_view clave);
  // A list of records of two texts: each element an object with the text
  // members `primero` and `segundo` (other members ignored), or an array of
  // exactly those two texts in that order. `registro` names the record in the
  // refusals: "invalid type: {}, expected struct {registro}".
  std::vector<std::pair<std::string, std::string>> pares(std::string_view clave, std::string_view registro,
                                                         std::string_view primero, std::string_view segundo);

  // Absent and null both mean "not given"; another type is refused.
  std::optional<std::string> texto_opcional(std::string_view clave);
  std::optional<bool> booleano_opcional(std::string_view clave);
  std::optional<int32_t> entero_i32_opcional(std::string_view clave);
  std::optional<uint64_t> entero_opcional(std::string_view clave);
  // The value as minified JSON text; refused when it is not well formed.
  std::optional<std::string> json_opcional(std::string_view clave);
  // The position in `variantes` of the text given; another text is refused as
  // "unknown variant `{}`, expected one of `{}`, `{}`...".
  std::optional<std::size_t> variante_opcional(std::string_view clave,
                                               std::initializer_list<std::string_view> variantes);
  // A list of objects, each with a text member `nombre` and a member `lista`
  // that is a list of texts (other members ignored); `registro` names one in
  // the refusals: "each {registro} needs a `{nombre}` string". Absent or null:
  // an empty list.
  std::vector<ListaConNombre> listas_con_nombre_opcional(std::string_view clave, std::string_view registro,
                                                         std::string_view nombre, std::string_view lista);

  // A required key (null being absent) holding a text, or an object whose
  // optional text member `miembro` stands for it: nothing when the object has
  // no such member.
  std::optional<std::string> texto_o_miembro(std::string_view clave, std::string_view miembro);

  // Refuses the call for a reason of the command's own about the value of `clave`.
  [[noreturn]] void fallar(std::string_view clave, std::string_view detalle) const;

  const std::string& orden() const { return orden_; }

 private:
  struct Estado;  // the parser and its document, kept out of this header

  std::string orden_;
  std::unique_ptr<Estado> e_;
};

}  // namespace base
