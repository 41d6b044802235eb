/*
 * Reads the typed arguments of a named command from a JSON object text with simdjson's on-demand
 * parser, and turns every refusal into an ErrorArgumento whose message names the key and the
 * command. The constructor parses once and keeps the parser, document and top-level object in
 * Estado. Every accessor finds its key through Estado::buscar, which, when the text holds a
 * backslash, falls back to unescaping all keys once. A text that is not an object, or that proves
 * malformed during a lookup, makes every later key read as absent, so required keys then fail as
 * missing. Strings are decoded from the raw token where possible, and a lone surrogate escape is
 * reported as a wrong value rather than a wrong type.
 */
#include "base/argumentos.hpp"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/json.hpp"
#include "base/memoria.hpp"
#include "base/texto.hpp"

namespace base {

namespace {

// The code unit of the \uXXXX escape at `i` (where crudo[i] is the backslash), or -1.
int unidad(std::string_view crudo, std::size_t i) {
  if (i + 6 > crudo.size() || crudo[i] != '\\' || crudo[i + 1] != 'u') return -1;
  int u = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    int h = valor_hex(crudo[k]);
    if (h < 0) return -1;
    u = u * 16 + h;
  }
  return u;
}

}  // namespace

// Example: clave "ruta", orden "abrir", detalle "x" gives "invalid args `ruta` for command
// `abrir`: x".
std::string argumento_rechazado(std::string_view clave, std::string_view orden, std::string_view detalle) {
  std::string s = "invalid args `";
  s.append(clave).append("` for command `").append(orden).append("`: ").append(detalle);
  return s;
}

std::string falta_clave(std::string_view orden, std::string_view clave) {
  std::string s = "command ";
  s.append(orden).append(" missing required key ").append(clave);
  return s;
}

std::string tipo_invalido(std::string_view descripcion, std::string_view esperado) {
  std::string s = "invalid type: ";
  s.append(descripcion).append(", expected ").append(esperado);
  return s;
}

std::string valor_invalido(std::string_view descripcion, std::string_view esperado) {
  std::string s = "invalid value: ";
  s.append(descripcion).append(", expected ").append(esperado);
  return s;
}

// The text is quoted and escaped by EscritorJson, so a quote or control character in it cannot
// break the message.
std::string describir_texto(std::string_view texto) {
  std::string s = "string ";
  EscritorJson w(s);
  w.texto(texto);
  return s;
}

std::optional<std::string> sustituto_solitario(std::string_view crudo) {
  for (std::size_t i = 0; i < crudo.size(); ++i) {
    if (crudo[i] != '\\') continue;
    int u = unidad(crudo, i);
    if (u < 0) {
      ++i;  // another escape: skip the escaped character
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return std::string(crudo.substr(i, 6));
    if (u >= 0xD800 && u <= 0xDBFF) {
      int baja = unidad(crudo, i + 6);
      if (baja < 0xDC00 || baja > 0xDFFF) return std::string(crudo.substr(i, 6));
      // After a pair, i gains 6 here and 5 below, and the loop's ++i makes 12, the length of both
      // escapes; a single escape advances 6 in all.
      i += 6;
    }
    i += 5;
  }
  return std::nullopt;
}

std::string describir_sustituto_solitario(std::string_view escape) {
  std::string s = "string with a lone surrogate `";
  s.append(escape).append("`");
  return s;
}

namespace {

// A value's token as written, without the whitespace that follows it.
std::string_view token_crudo(simdjson::ondemand::value v) {
  // The token as simdjson gives it can carry the whitespace after it; it is cut so messages quote
  // only the value.
  std::string_view crudo = v.raw_json_token();
  while (!crudo.empty() &&
         (crudo.back() == ' ' || crudo.back() == '\n' || crudo.back() == '\r' || crudo.back() == '\t')) {
    crudo.remove_suffix(1);
  }
  return crudo;
}

std::string numero_crudo(simdjson::ondemand::value v) { return std::string(token_crudo(v)); }

// How the decoder names a value that did not fit: "integer `-1`", "string \"x\"", "sequence".
std::string describir_inesperado(simdjson::ondemand::value v) {
  using simdjson::ondemand::json_type;
  json_type t;
  // When even the type cannot be read, the description falls back to "value".
  if (v.type().get(t)) return "value";
  switch (t) {
    case json_type::null:
      return "null";
    case json_type::boolean: {
      bool b = false;
      // A boolean that cannot be read is described as false.
      if (v.get_bool().get(b)) b = false;
      return std::string("boolean `") + (b ? "true" : "false") + "`";
    }
    case json_type::number: {
      simdjson::ondemand::number_type nt;
      // Only a number the parser classes as floating point is called one; any other, or one whose
      // class cannot be read, is described as an integer.
      if (!v.get_number_type().get(nt) && nt == simdjson::ondemand::number_type::floating_point_number) {
        return "floating point `" + numero_crudo(v) + "`";
      }
      return "integer `" + numero_crudo(v) + "`";
    }
    case json_type::string: {
      std::string_view s;
      // A string that does not decode is described by its lone surrogate when it has one, else as
      // the empty string.
      if (v.get_string().get(s)) {
        if (auto e = sustituto_solitario(v.raw_json_token())) return describir_sustituto_solitario(*e);
        s = {};
      }
      return describir_texto(s);
    }
    case json_type::array:
      return "sequence";
    case json_type::object:
      return "map";
  }
  return "value";
}

// "invalid type: {}, expected {}".
std::string tipo_invalido(simdjson::ondemand::value v, std::string_view esperado) {
  return base::tipo_invalido(describir_inesperado(v), esperado);
}

}  // namespace

// The padding callers give must cover what simdjson may read past a text's end, for the
// constructor's in-place parse to hold.
static_assert(RELLENO_ARGUMENTOS >= simdjson::SIMDJSON_PADDING);

// The parser and everything it points into; lookups share the one on-demand iterator, so they
// rewind the object rather than keep earlier positions.
struct Argumentos::Estado {
  Estado(const std::string& o, bool escapes) : orden(o), con_escapes(escapes) {}

  [[noreturn]] void fallar(std::string_view clave, std::string_view detalle) const {
    throw ErrorArgumento{argumento_rechazado(clave, orden, detalle)};
  }
  [[noreturn]] void fallar_tipo(std::string_view clave, simdjson::ondemand::value v, std::string_view esperado) const {
    fallar(clave, tipo_invalido(v, esperado));
  }
  // The value of a required key, or of an optional one (absent or null being nothing).
  simdjson::ondemand::value valor(std::string_view clave);
  std::optional<simdjson::ondemand::value> valor_opcional(std::string_view clave);
  uint64_t entero_de(std::string_view clave, simdjson::ondemand::value v, std::string_view esperado, uint64_t maximo);
  std::optional<simdjson::ondemand::value> buscar(std::string_view clave);
  std::optional<simdjson::ondemand::value> buscar_escrita_con_escapes(std::string_view clave);
  std::optional<simdjson::ondemand::value> abandonar();

  // A reference to the owner's command name, not a copy.
  const std::string& orden;
  simdjson::padded_string json;  // the copy of a text that has no room for the padding
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  simdjson::ondemand::object objeto;
  // True when the text has a backslash anywhere; only then can a key be written with escapes.
  bool con_escapes;
  std::optional<std::vector<std::string>> claves;  // the keys unescaped, once needed
  // Stays false unless the top-level value is an object, and is cleared by abandonar; while false
  // every key is absent.
  bool es_objeto = false;
};

Argumentos::Argumentos(std::string_view orden, std::string_view args_json, std::size_t legibles)
    : orden_(orden), e_(std::make_unique<Estado>(orden_, args_json.find('\\') != std::string_view::npos)) {
  simdjson::padded_string_view texto;
  // The caller's buffer is parsed in place only when its readable bytes cover the text plus
  // simdjson's padding: a 100-byte text with 64 bytes of padding needs legibles of at least 164.
  // Otherwise the text is copied into json.
  if (legibles >= args_json.size() + simdjson::SIMDJSON_PADDING) {
    texto = simdjson::padded_string_view(args_json, legibles);
  } else {
    e_->json = simdjson::padded_string(args_json);
    texto = e_->json;
  }
  // Parse failures are not thrown here: es_objeto stays false, and each required key later fails
  // as "missing required key".
  if (e_->parser.iterate(texto).get(e_->doc)) return;
  simdjson::ondemand::json_type t;
  if (e_->doc.type().get(t) || t != simdjson::ondemand::json_type::object) return;
  e_->es_objeto = !e_->doc.get_object().get(e_->objeto);
}

Argumentos::~Argumentos() = default;

void Argumentos::fallar(std::string_view clave, std::string_view detalle) const { e_->fallar(clave, detalle); }

std::optional<simdjson::ondemand::value> Argumentos::Estado::buscar(std::string_view clave) {
  if (!es_objeto) return std::nullopt;
  simdjson::ondemand::value v;
  // find_field_unordered searches the whole object whatever the order of earlier lookups.
  auto error = objeto.find_field_unordered(clave).get(v);
  if (!error) return v;
  // Any error other than a missing field means the text is malformed.
  if (error != simdjson::NO_SUCH_FIELD) return abandonar();
  // Without a backslash in the text no key can be written with escapes, so the key is absent.
  if (!con_escapes) return std::nullopt;
  return buscar_escrita_con_escapes(clave);
}

std::optional<simdjson::ondemand::value> Argumentos::Estado::abandonar() {
  // A malformed text leaves the parser unusable: every later key reads as absent.
  es_objeto = false;
  return std::nullopt;
}

std::optional<simdjson::ondemand::value> Argumentos::Estado::buscar_escrita_con_escapes(std::string_view clave) {
  // The lookup compares keys as written; a key written with escapes ("r\u0075ta")
  // is still the key it spells. Each key is unescaped once: the parser has room
  // for every string of the text once, not more.
  if (!claves) {
    // claves is created before the walk, so a walk that fails is not tried again; abandonar has
    // then cleared es_objeto as well.
    claves.emplace();
    // reset rewinds the object to its first field, wherever earlier lookups left the iterator.
    if (objeto.reset().error()) return abandonar();
    for (auto campo : objeto) {
      simdjson::ondemand::field f;
      std::string_view k;
      if (std::move(campo).get(f) || f.unescaped_key().get(k)) return abandonar();
      claves->emplace_back(k);
    }
  }
  // With a key present twice, the first one in text order wins.
  auto it = std::find(claves->begin(), claves->end(), clave);
  if (it == claves->end()) return std::nullopt;
  // The index of the match is walked to again after a rewind: with claves {"a", "ruta"} and clave
  // "ruta", the value of the second field is returned.
  auto posicion = static_cast<std::size_t>(it - claves->begin());
  if (objeto.reset().error()) return abandonar();
  for (auto campo : objeto) {
    simdjson::ondemand::field f;
    if (std::move(campo).get(f)) return abandonar();
    if (posicion-- == 0) return f.value();
  }
  return abandonar();
}

simdjson::ondemand::value Argumentos::Estado::valor(std::string_view clave) {
  auto v = buscar(clave);
  // fallar throws, so *v is reached only when the key was found.
  if (!v) fallar(clave, falta_clave(orden, clave));
  return *v;
}

std::optional<simdjson::ondemand::value> Argumentos::Estado::valor_opcional(std::string_view clave) {
  auto v = buscar(clave);
  if (!v) return std::nullopt;
  bool nulo = false;
  // A null value counts as absent; when is_null itself fails, the value is returned and the typed
  // read that follows reports it.
  if (!v->is_null().get(nulo) && nulo) return std::nullopt;
  return v;
}

namespace {

// A string value that does not decode because of a lone surrogate escape is
// of the right type and a wrong value.
std::string texto_no_valido(simdjson::ondemand::value v) {
  simdjson::ondemand::json_type t;
  // Only a string with a lone surrogate is a wrong value; anything else, undecodable strings
  // included, is a wrong type.
  if (!v.type().get(t) && t == simdjson::ondemand::json_type::string) {
    if (auto e = sustituto_solitario(v.raw_json_token())) {
      return valor_invalido(describir_sustituto_solitario(*e), "a string");
    }
  }
  return tipo_invalido(v, "a string");
}

// Encodes one code point in UTF-8, one to four bytes; U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) and
// 0xA9 (0x80 | 0xE9 & 0x3F).
void anadir_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends the text of a string written as `dentro` (between its quotes, which the
// parser's first pass has found well formed: valid UTF-8, no raw control
// character) to out. False at an escape JSON does not have or a lone surrogate:
// the parser's own decoding then tells what is wrong.
bool anadir_desescapado(std::string_view dentro, std::string& out) {
  std::size_t i = 0;
  while (i < dentro.size()) {
    // The run up to the next backslash is copied whole.
    const std::size_t b = dentro.find('\\', i);
    if (b == std::string_view::npos) {
      out.append(dentro.substr(i));
      return true;
    }
    out.append(dentro.substr(i, b - i));
    // A backslash as the last byte has no escaped character after it.
    if (b + 1 >= dentro.size()) return false;
    i = b + 2;
    switch (dentro[b + 1]) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        const int u = unidad(dentro, b);
        // An unreadable escape or a low surrogate met first is refused.
        if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
        i = b + 6;
        uint32_t cp = static_cast<uint32_t>(u);
        if (u >= 0xD800 && u <= 0xDBFF) {
          const int baja = unidad(dentro, i);
          if (baja < 0xDC00 || baja > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<uint32_t>(baja - 0xDC00);
          i += 6;
        }
        anadir_utf8(out, cp);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The text of a string value, or nothing when it does not decode. It is
// decoded from the input straight into its own string, not through the
// parser's buffer as well, which for a large argument is a second area of
// fresh memory.
std::optional<std::string> texto_de(simdjson::ondemand::value v) {
  std::string_view crudo = token_crudo(v);
  // The quote test ensures the token is a string; any other type falls through to get_string,
  // which fails.
  if (crudo.size() >= 2 && crudo.front() == '"' && crudo.back() == '"') {
    std::string r;
    // The escaped length bounds the result, since unescaping never lengthens text: six escape
    // bytes give at most three, twelve at most four.
    reservar(r, crudo.size() - 2);
    // When the fast decode refuses, the partial r is dropped and the parser's own decode decides
    // between a value and nothing.
    if (anadir_desescapado(crudo.substr(1, crudo.size() - 2), r)) return r;
  }
  std::string_view s;
  if (v.get_string().get(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace

std::string Argumentos::texto(std::string_view clave) {
  auto v = e_->valor(clave);
  auto s = texto_de(v);
  if (!s) fallar(clave, texto_no_valido(v));
  return std::move(*s);
}

uint64_t Argumentos::Estado::entero_de(std::string_view clave, simdjson::ondemand::value v, std::string_view esperado,
                                       uint64_t maximo) {
  using simdjson::ondemand::number_type;
  simdjson::ondemand::json_type t;
  number_type nt;
  // A float, or any type or class that cannot be read, is a wrong type: 1.0 gives "invalid type:
  // floating point `1.0`, expected u64".
  if (v.type().get(t) || t != simdjson::ondemand::json_type::number || v.get_number_type().get(nt) ||
      nt == number_type::floating_point_number) {
    fallar(clave, tipo_invalido(v, esperado));
  }
  uint64_t n = 0;
  bool fuera = false;
  if (nt == number_type::signed_integer) {
    int64_t s;
    // A negative value is of the right type but out of range: -1 gives "invalid value: integer
    // `-1`, expected u64".
    fuera = v.get_int64().get(s) || s < 0;
    n = static_cast<uint64_t>(s);
  } else if (nt == number_type::unsigned_integer) {
    fuera = static_cast<bool>(v.get_uint64().get(n));
  }
  // maximo bounds the narrower types: 70000 for a u16 key is an invalid value.
  if (fuera || n > maximo) {
    fallar(clave, valor_invalido(describir_inesperado(v), esperado));
  }
  return n;
}

uint64_t Argumentos::entero(std::string_view clave) {
  return e_->entero_de(clave, e_->valor(clave), "u64", std::numeric_limits<uint64_t>::max());
}

uint16_t Argumentos::entero_u16(std::string_view clave) {
  return static_cast<uint16_t>(e_->entero_de(clave, e_->valor(clave), "u16", std::numeric_limits<uint16_t>::max()));
}

std::optional<uint64_t> Argumentos::entero_opcional(std::string_view clave) {
  auto v = e_->valor_opcional(clave);
  if (!v) return std::nullopt;
  return e_->entero_de(clave, *v, "u64", std::numeric_limits<uint64_t>::max());
}

std::vector<std::string> Argumentos::textos(std::string_view clave) {
  auto v = e_->valor(clave);
  simdjson::ondemand::array a;
  if (v.get_array().get(a)) fallar(clave, tipo_invalido(v, "a sequence"));
  std::vector<std::string> out;
  for (auto e : a) {
    simdjson::ondemand::value x;
    if (e.get(x)) fallar(clave, "invalid JSON");
    std::string_view s;
    // Items are decoded by the parser, not by texto_de; a lone surrogate in one is reported as an
    // invalid value.
    if (x.get_string().get(s)) fallar(clave, texto_no_valido(x));
    out.emplace_back(s);
  }
  return out;
}

std::vector<uint8_t> Argumentos::bytes(std::string_view clave) {
  auto v = e_->valor(clave);
  simdjson::ondemand::array a;
  if (v.get_array().get(a)) fallar(clave, tipo_invalido(v, "a sequence"));
  std::vector<uint8_t> out;
  for (auto e : a) {
    simdjson::ondemand::value x;
    if (e.get(x)) fallar(clave, "invalid JSON");
    // Each item must be an integer from 0 to 255; 256 is an invalid value, expected u8.
    uint64_t n = e_->entero_de(clave, x, "u8", 255);
    out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

uint32_t Argumentos::entero_u32(std::string_view clave) {
  return static_cast<uint32_t>(e_->entero_de(clave, e_->valor(clave), "u32", std::numeric_limits<uint32_t>::max()));
}

double Argumentos::numero(std::string_view clave) {
  auto v = e_->valor(clave);
  simdjson::ondemand::json_type t;
  double d = 0;
  // Any number is taken as a double, integers included.
  if (v.type().get(t) || t != simdjson::ondemand::json_type::number || v.get_double().get(d)) {
    fallar(clave, tipo_invalido(v, "f64"));
  }
  return d;
}

std::optional<std::string> Argumentos::texto_opcional(std::string_view clave) {
  auto v = e_->valor_opcional(clave);
  if (!v) return std::nullopt;
  auto s = texto_de(*v);
  if (!s) fallar(clave, texto_no_valido(*v));
  return s;
}

std::optional<bool> Argumentos::booleano_opcional(std::string_view clave) {
  auto v = e_->valor_opcional(clave);
  if (!v) return std::nullopt;
  bool b = false;
  if (v->get_bool().get(b)) fallar(clave, tipo_invalido(*v, "a boolean"));
  return b;
}

std::optional<int32_t> Argumentos::entero_i32_opcional(std::string_view clave) {
  using simdjson::ondemand::number_type;
  auto v = e_->valor_opcional(clave);
  if (!v) return std::nullopt;
  simdjson::ondemand::json_type t;
  number_type nt;
  if (v->type().get(t) || t != simdjson::ondemand::json_type::number || v->get_number_type().get(nt) ||
      nt == number_type::floating_point_number) {
    fallar(clave, tipo_invalido(*v, "i32"));
  }
  int64_t n = 0;
  // Only a number the parser classes as a signed integer is read; one classed as unsigned, or
  // outside the i32 range such as 3000000000, is an invalid value.
  if (nt != number_type::signed_integer || v->get_int64().get(n) || n < std::numeric_limits<int32_t>::min() ||
      n > std::numeric_limits<int32_t>::max()) {
    fallar(clave, valor_invalido(describir_inesperado(*v), "i32"));
  }
  return static_cast<int32_t>(n);
}

std::optional<std::string> Argumentos::json_opcional(std::string_view clave) {
  auto v = e_->valor_opcional(clave);
  if (!v) return std::nullopt;
  simdjson::ondemand::json_type t;
  if (v->type().get(t)) fallar(clave, "invalid JSON");
  std::string_view crudo;
  bool error = false;
  // Arrays and objects give their whole text through raw_json; a scalar's token is its whole text.
  if (t == simdjson::ondemand::json_type::array) {
    simdjson::ondemand::array a;
    error = v->get_array().get(a) || a.raw_json().get(crudo);
  } else if (t == simdjson::ondemand::json_type::object) {
    simdjson::ondemand::object o;
    error = v->get_object().get(o) || o.raw_json().get(crudo);
  } else {
    crudo = v->raw_json_token();
  }
  // The walk above checks the nesting only; the whole value is checked here.
  simdjson::dom::parser dom;
  simdjson::dom::element e;
  // The text is parsed again as a whole, and the value comes back minified, with the input's
  // whitespace dropped.
  if (error || dom.parse(crudo.data(), crudo.size()).get(e)) fallar(clave, "invalid JSON");
  return simdjson::minify(e);
}

namespace {

// The text of a member of a record; another type is refused, a lone surrogate
// included, as "invalid type".
std::string texto_de_miembro(const Argumentos& a, std::string_view clave, simdjson::ondemand::value v) {
  // Unlike texto, a lone surrogate in a member is refused as a wrong type.
  auto s = texto_de(v);
  if (!s) a.fallar(clave, tipo_invalido(v, "a string"));
  return std::move(*s);
}

// "a" or "an", as the word after it is spelt.
std::string_view articulo(std::string_view palabra) {
  // Only a lowercase vowel as first letter gives "an": "url" gives "an", "nombre" gives "a".
  return !palabra.empty() && std::string_view("aeiou").find(palabra.front()) != std::string_view::npos ? "an" : "a";
}

}  // namespace

// Each item is either an object with the two named fields (other fields ignored) or an array of
// exactly two strings; the pair keeps the first named field as first.
std::vector<std::pair<std::string, std::string>> Argumentos::pares(std::string_view clave, std::string_view registro,
                                                                   std::string_view primero, std::string_view segundo) {
  const std::string esperado = "struct " + std::string(registro);
  auto v = e_->valor(clave);
  simdjson::ondemand::array lista;
  if (v.get_array().get(lista)) fallar(clave, tipo_invalido(v, "a sequence"));
  std::vector<std::pair<std::string, std::string>> out;
  for (auto e : lista) {
    simdjson::ondemand::value x;
    if (e.get(x)) fallar(clave, "invalid JSON");
    simdjson::ondemand::json_type t;
    if (x.type().get(t)) fallar(clave, "invalid JSON");
    std::pair<std::string, std::string> par;
    if (t == simdjson::ondemand::json_type::object) {
      simdjson::ondemand::object obj;
      if (x.get_object().get(obj)) fallar(clave, "invalid JSON");
      bool hay_primero = false, hay_segundo = false;
      for (auto c : obj) {
        simdjson::ondemand::field campo;
        std::string_view k;
        if (std::move(c).get(campo) || campo.unescaped_key().get(k)) fallar(clave, "invalid JSON");
        const bool es_primero = k == primero;
        if (!es_primero && k != segundo) continue;
        bool& visto = es_primero ? hay_primero : hay_segundo;
        // A named field seen twice is refused rather than overwritten.
        if (visto) fallar(clave, "duplicate field `" + std::string(k) + "`");
        visto = true;
        (es_primero ? par.first : par.second) = texto_de_miembro(*this, clave, campo.value());
      }
      if (!hay_primero) fallar(clave, "missing field `" + std::string(primero) + "`");
      if (!hay_segundo) fallar(clave, "missing field `" + std::string(segundo) + "`");
    } else if (t == simdjson::ondemand::json_type::array) {
      simdjson::ondemand::array elementos;
      if (x.get_array().get(elementos)) fallar(clave, "invalid JSON");
      std::size_t n = 0;
      for (auto m : elementos) {
        simdjson::ondemand::value y;
        if (m.get(y)) fallar(clave, "invalid JSON");
        // Only the first two items are decoded; the rest are counted so the error can give the
        // full length.
        if (n < 2) (n == 0 ? par.first : par.second) = texto_de_miembro(*this, clave, y);
        ++n;
      }
      // A list of one item with registro "X" gives "invalid length 1, expected struct X with 2
      // elements".
      if (n < 2) fallar(clave, "invalid length " + std::to_string(n) + ", expected " + esperado + " with 2 elements");
      if (n > 2) fallar(clave, "invalid length " + std::to_string(n) + ", expected fewer elements in array");
    } else {
      fallar(clave, tipo_invalido(x, esperado));
    }
    out.push_back(std::move(par));
  }
  return out;
}

std::optional<std::size_t> Argumentos::variante_opcional(std::string_view clave,
                                                         std::initializer_list<std::string_view> variantes) {
  // Absent or null gives nothing; a value that is not a string fails in texto_opcional.
  auto texto = texto_opcional(clave);
  if (!texto) return std::nullopt;
  for (std::size_t i = 0; i < variantes.size(); ++i) {
    // The index of the first variant equal to the text.
    if (variantes.begin()[i] == *texto) return i;
  }
  std::string detalle = "unknown variant `" + *texto + "`, expected one of ";
  // With variants "rapido" and "lento" this gives "unknown variant `x`, expected one of `rapido`,
  // `lento`".
  for (std::size_t i = 0; i < variantes.size(); ++i) {
    detalle.append(i > 0 ? ", `" : "`").append(variantes.begin()[i]).append("`");
  }
  // fallar never returns, so the function needs no return after it.
  fallar(clave, detalle);
}

std::vector<ListaConNombre> Argumentos::listas_con_nombre_opcional(std::string_view clave, std::string_view registro,
                                                                   std::string_view nombre, std::string_view lista) {
  std::vector<ListaConNombre> out;
  auto v = e_->valor_opcional(clave);
  if (!v) return out;
  simdjson::ondemand::array elementos;
  if (v->get_array().get(elementos)) e_->fallar_tipo(clave, *v, "a sequence");
  for (auto f : elementos) {
    simdjson::ondemand::value fv;
    if (std::move(f).get(fv)) fallar(clave, "invalid JSON");
    simdjson::ondemand::object o;
    if (fv.get_object().get(o)) e_->fallar_tipo(clave, fv, "a map");
    ListaConNombre l;
    std::string_view s;
    simdjson::ondemand::value e;
    // The member lookup here has no fallback for keys written with escapes, and a missing member
    // or one that is not a string gives the same message: with registro "grupo" and nombre
    // "nombre", "each grupo needs a `nombre` string".
    if (o.find_field_unordered(nombre).get(e) || e.get_string().get(s)) {
      fallar(clave, "each " + std::string(registro) + " needs " + std::string(articulo(nombre)) + " `" +
                        std::string(nombre) + "` string");
    }
    l.nombre = std::string(s);
    simdjson::ondemand::array textos;
    if (o.find_field_unordered(lista).get(e) || e.get_array().get(textos)) {
      fallar(clave, "each " + std::string(registro) + " needs " + std::string(articulo(lista)) + " `" +
                        std::string(lista) + "` sequence");
    }
    for (auto x : textos) {
      simdjson::ondemand::value xv;
      if (std::move(x).get(xv)) fallar(clave, "invalid JSON");
      if (xv.get_string().get(s)) e_->fallar_tipo(clave, xv, "a string");
      l.textos.emplace_back(s);
    }
    out.push_back(std::move(l));
  }
  return out;
}

// Unlike the other optional reads, an absent or null key fails as missing. A string is returned as
// is; an object yields its member's string, or nothing when that member is absent.
std::optional<std::string> Argumentos::texto_o_miembro(std::string_view clave, std::string_view miembro) {
  auto t = e_->valor_opcional(clave);
  if (!t) fallar(clave, falta_clave(orden_, clave));
  std::string_view s;
  if (!t->get_string().get(s)) return std::string(s);
  simdjson::ondemand::object o;
  if (t->get_object().get(o)) e_->fallar_tipo(clave, *t, "a string or a map");
  simdjson::ondemand::value v;
  // Only a missing member means nothing; any other lookup error is malformed JSON.
  auto error = o.find_field_unordered(miembro).get(v);
  if (error == simdjson::NO_SUCH_FIELD) return std::nullopt;
  if (error) fallar(clave, "invalid JSON");
  if (v.get_string().get(s)) e_->fallar_tipo(clave, v, "a string");
  return std::string(s);
}

}  // namespace base
