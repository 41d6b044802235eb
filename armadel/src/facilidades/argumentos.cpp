/*
 * Reads typed values from one command's JSON arguments and throws ErrorArgumentoFacilidad with the
 * channel's wording on any refusal. The constructor parses once into parser_, which owns the
 * document that objeto_ refers to; that is why the class cannot be copied. Optional getters go
 * through elemento, where absent and null both mean not given. Required getters go through exigir,
 * where a missing key is refused and a null reaches the type check. describir renders the
 * offending value for the refusal text.
 */
#include "argumentos.hpp"

#include <limits>

#include "base/argumentos.hpp"

namespace armadel {

namespace {

// Renders a value for a refusal message, for example the integer 5 as "integer `5`". Strings are
// described by the base helper.
std::string describir(simdjson::dom::element v) {
  using simdjson::dom::element_type;
  switch (v.type()) {
    case element_type::NULL_VALUE:
      return "null";
    case element_type::BOOL:
      return std::string("boolean `") + (v.get_bool().value_unsafe() ? "true" : "false") + "`";
    case element_type::INT64:
    case element_type::UINT64:
      return "integer `" + simdjson::minify(v) + "`";
    case element_type::DOUBLE:
      return "floating point `" + simdjson::minify(v) + "`";
    case element_type::STRING:
      return base::describir_texto(v.get_string().value_unsafe());
    case element_type::ARRAY:
      return "sequence";
    case element_type::OBJECT:
      return "map";
  }
  return "value";
}

}  // namespace

ArgumentosFacilidad::ArgumentosFacilidad(std::string_view orden, const std::string& args_json)
    : orden_(orden) {
  simdjson::dom::element doc;
  // Text that is not JSON leaves es_objeto_ false. Every key then looks absent, so required keys
  // report as missing.
  if (parser_.parse(args_json).get(doc)) return;
  es_objeto_ = !doc.get_object().get(objeto_);
}

void ArgumentosFacilidad::fallar(std::string_view clave, std::string_view detalle) const {
  throw ErrorArgumentoFacilidad{base::argumento_rechazado(clave, orden_, detalle)};
}

void ArgumentosFacilidad::tipo_invalido(std::string_view clave, simdjson::dom::element v,
                                        std::string_view esperado) const {
  fallar(clave, base::tipo_invalido(describir(v), esperado));
}

std::optional<simdjson::dom::element> ArgumentosFacilidad::elemento(const char* clave) {
  simdjson::dom::element v;
  // An explicit null counts as absent here, unlike in exigir.
  if (!es_objeto_ || objeto_[clave].get(v) || v.is_null()) return std::nullopt;
  return v;
}

// A required key given as null is there, of the wrong type.
simdjson::dom::element ArgumentosFacilidad::exigir(const char* clave) {
  simdjson::dom::element v;
  // Arguments that are not an object make every required key count as missing.
  if (!es_objeto_ || objeto_[clave].get(v)) fallar(clave, base::falta_clave(orden_, clave));
  return v;
}

std::string ArgumentosFacilidad::texto(const char* clave) {
  auto v = exigir(clave);
  std::string_view s;
  if (v.get(s)) tipo_invalido(clave, v, "a string");
  return std::string(s);
}

std::optional<std::string> ArgumentosFacilidad::texto_opcional(const char* clave) {
  // elemento has already filtered out absent and null, so texto only enforces the string type.
  if (!elemento(clave)) return std::nullopt;
  return texto(clave);
}

std::optional<bool> ArgumentosFacilidad::booleano_opcional(const char* clave) {
  auto v = elemento(clave);
  if (!v) return std::nullopt;
  bool b;
  if (v->get(b)) tipo_invalido(clave, *v, "a boolean");
  return b;
}

std::optional<int32_t> ArgumentosFacilidad::entero_i32_opcional(const char* clave) {
  auto v = elemento(clave);
  if (!v) return std::nullopt;
  int64_t n;
  // An integer above the int64 range is parsed as uint64. Its type is right but its value is
  // wrong, so it gets valor_invalido rather than tipo_invalido.
  if (!v->is_int64() || v->get(n)) {
    if (v->is_uint64()) fallar(clave, base::valor_invalido(describir(*v), "i32"));
    tipo_invalido(clave, *v, "i32");
  }
  // For example, 3000000000 is an int64 but above the i32 maximum, so it is refused as an invalid
  // value.
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
    fallar(clave, base::valor_invalido(describir(*v), "i32"));
  }
  return static_cast<int32_t>(n);
}

uint32_t ArgumentosFacilidad::entero_u32(const char* clave) {
  auto v = exigir(clave);
  // Any JSON integer passes the type check, and range problems are reported as invalid values.
  if (!v.is_int64() && !v.is_uint64()) tipo_invalido(clave, v, "u32");
  int64_t n = -1;
  // Both -1 and 4294967296 fail here. A uint64 above the int64 maximum fails the get itself.
  if (v.get(n) || n < 0 || n > std::numeric_limits<uint32_t>::max()) {
    fallar(clave, base::valor_invalido(describir(v), "u32"));
  }
  return static_cast<uint32_t>(n);
}

double ArgumentosFacilidad::numero(const char* clave) {
  auto v = exigir(clave);
  double d;
  if (v.get(d)) tipo_invalido(clave, v, "f64");
  return d;
}

}  // namespace armadel
