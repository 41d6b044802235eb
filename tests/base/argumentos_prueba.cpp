/*
 * Checks base::Argumentos, which reads one key at a time from a command's JSON arguments and
 * throws base::ErrorArgumento. The error's text names the key and command, then what was found and
 * what was expected. Each table pairs a JSON text and a reader with the value written out or the
 * refusal text. String decoding is compared with a full simdjson DOM parse of the same text. A
 * text must read the same whether copied or read in place with padding after it.
 */
#include "base/argumentos.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(SustitutoSolitario, SeNombraElPrimeroSinPareja) {
  struct Caso {
    const char* crudo;  // a string token as written in JSON
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {R"("")", std::nullopt},
      {R"("abc")", std::nullopt},
      {R"("\ud83d\ude00")", std::nullopt},  // a pair
      {R"("\uD83D\uDE00")", std::nullopt},  // a pair in upper case
      {R"("\u00e9\n\"")", std::nullopt},    // other escapes
      {R"("\\ud800")", std::nullopt},       // an escaped backslash, then letters
      {R"("\ud800")", R"(\ud800)"},         // high alone
      {R"("\udc00")", R"(\udc00)"},         // low alone
      {R"("a\ud800b")", R"(\ud800)"},
      {R"("\ud800\u0041")", R"(\ud800)"},        // high followed by no low
      {R"("\ud800\ud800\udc00")", R"(\ud800)"},  // the first high is the lone one
      {R"("\ud83d\ude00\uDFFF")", R"(\uDFFF)"},  // after a pair
      {R"("\\\ud800")", R"(\ud800)"},            // escaped backslash, then a lone escape
      {R"("\ud800)", R"(\ud800)"},               // cut short
  };
  for (const auto& c : casos) EXPECT_EQ(base::sustituto_solitario(c.crudo), c.esperado) << c.crudo;
}

TEST(TextosDeRechazo, LaFormaDeCadaMensaje) {
  // The message shapes are fixed byte for byte; the tables below build their expected refusals
  // from these same shapes.
  EXPECT_EQ(base::argumento_rechazado("ruta", "zr_c", "x"), "invalid args `ruta` for command `zr_c`: x");
  EXPECT_EQ(base::falta_clave("listen", "event"), "command listen missing required key event");
  EXPECT_EQ(base::tipo_invalido("null", "a string"), "invalid type: null, expected a string");
  EXPECT_EQ(base::valor_invalido("integer `-1`", "u64"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(base::describir_texto("a\"b"), R"(string "a\"b")");
  EXPECT_EQ(base::describir_sustituto_solitario(R"(\ud800)"), R"(string with a lone surrogate `\ud800`)");
}

// What one read answers: its value written out, or the refusal text.
std::string leer(const char* json, const std::function<std::string(base::Argumentos&)>& f) {
  // Every read here runs with command name "c", which is why each expected refusal names `c`.
  base::Argumentos a("c", json);
  try {
    return f(a);
  } catch (const base::ErrorArgumento& e) {
    // Returning the message as the answer lets a value and a refusal be compared in one EXPECT_EQ.
    return e.mensaje;
  }
}

template <typename T>
std::string escribir(const std::optional<T>& v) {
  // An absent optional reads as "nada", the word the tables use for nothing.
  if (!v) return "nada";
  if constexpr (std::is_same_v<T, std::string>) {
    return *v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return *v ? "true" : "false";
  } else {
    // std::to_string prints a double with six decimals, so 3 reads as "3.000000".
    return std::to_string(*v);
  }
}

TEST(Argumentos, CadaLecturaDaSuValorOSuRechazo) {
  using A = base::Argumentos;
  struct Caso {
    const char* json;
    std::function<std::string(A&)> leer;
    std::string esperado;
  };
  const auto texto = [](A& a) { return a.texto("k"); };
  const auto texto_op = [](A& a) { return escribir(a.texto_opcional("k")); };
  const auto booleano = [](A& a) { return escribir(a.booleano_opcional("k")); };
  const auto i32 = [](A& a) { return escribir(a.entero_i32_opcional("k")); };
  const auto u32 = [](A& a) { return std::to_string(a.entero_u32("k")); };
  const auto numero = [](A& a) { return std::to_string(a.numero("k")); };
  const auto json = [](A& a) { return escribir(a.json_opcional("k")); };
  const std::string r = "invalid args `k` for command `c`: ";
  const Caso casos[] = {
      {R"(  {"k":"a"}  )", texto, "a"},  // whitespace around the text
      {"\n\t{\"k\":\"a\"}\r\n", texto, "a"},
      {R"({})", texto, r + "command c missing required key k"},
      {R"({"k":null})", texto, r + "invalid type: null, expected a string"},
      {R"({"k":1})", texto, r + "invalid type: integer `1`, expected a string"},
      {R"([1])", texto, r + "command c missing required key k"},
      {R"({"k":null})", texto_op, "nada"},
      {R"({})", texto_op, "nada"},
      {R"({"k":"x"})", texto_op, "x"},
      {R"({"k":["x"]})", texto_op, r + "invalid type: sequence, expected a string"},
      {R"({"k":"\ud800"})", texto_op, r + R"(invalid value: string with a lone surrogate `\ud800`, expected a string)"},
      {R"({"k":true})", booleano, "true"},
      {R"({"k":"sí"})", booleano, r + R"(invalid type: string "sí", expected a boolean)"},
      {R"({"k":-2147483648})", i32, "-2147483648"},
      {R"({"k":2147483647})", i32, "2147483647"},
      {R"({"k":2147483648})", i32, r + "invalid value: integer `2147483648`, expected i32"},
      {R"({"k":18446744073709551615})", i32, r + "invalid value: integer `18446744073709551615`, expected i32"},
      {R"({"k":1.5})", i32, r + "invalid type: floating point `1.5`, expected i32"},
      {R"({"k":"7"})", i32, r + R"(invalid type: string "7", expected i32)"},
      {R"({"k":4294967295})", u32, "4294967295"},
      {R"({"k":4294967296})", u32, r + "invalid value: integer `4294967296`, expected u32"},
      {R"({"k":-1})", u32, r + "invalid value: integer `-1`, expected u32"},
      {R"({"k":null})", u32, r + "invalid type: null, expected u32"},
      {R"({"k":3})", numero, "3.000000"},
      {R"({"k":-2.5})", numero, "-2.500000"},
      {R"({"k":"1"})", numero, r + R"(invalid type: string "1", expected f64)"},
      {R"({"k":{"n": [1, 2] }})", json, R"({"n":[1,2]})"},
      {R"({"k": "a\u0062" })", json, R"("ab")"},
      {R"({"k":7})", json, "7"},
      {R"({"k":null})", json, "nada"},
      {R"({"k":[1,tru]})", json, r + "invalid JSON"},
      {R"({"k":{"a":1)alert(1}})", json, r + "invalid JSON"},
  };
  for (const auto& c : casos) EXPECT_EQ(leer(c.json, c.leer), c.esperado) << c.json;
}

TEST(Argumentos, LasListasLosRegistrosYLasVariantesDanSuValorOSuRechazo) {
  using A = base::Argumentos;
  struct Caso {
    const char* json;
    std::function<std::string(A&)> leer;
    std::string esperado;
  };
  // Reads a sequence of struct Par with fields n and c; each pair prints as n=c, joined by
  // semicolons, so three pairs give "a=x;b=y;ab=".
  const auto pares = [](A& a) {
    std::string out;
    for (const auto& [p, s] : a.pares("k", "Par", "n", "c")) out += (out.empty() ? "" : ";") + p + "=" + s;
    return out;
  };
  // Each named list prints as its name and a colon, then its texts joined by commas, with lists
  // joined by semicolons, e.g. "D:csv,tsv;V:".
  const auto listas = [](A& a) {
    std::string out;
    for (const auto& l : a.listas_con_nombre_opcional("k", "filter", "name", "extensions")) {
      out += (out.empty() ? "" : ";") + l.nombre + ":";
      for (std::size_t i = 0; i < l.textos.size(); ++i) out += (i ? "," : "") + l.textos[i];
    }
    return out;
  };
  // texto_o_miembro takes a string as is, or the label member of an object. An object without
  // label is nothing, while null, unlike with texto_opcional, counts as the key missing.
  const auto destino = [](A& a) { return escribir(a.texto_o_miembro("k", "label")); };
  // variante_opcional answers the text's index in the given set, so "warning" writes as 1.
  const auto variante = [](A& a) { return escribir(a.variante_opcional("k", {"info", "warning", "error"})); };
  const std::string r = "invalid args `k` for command `c`: ";
  // An array pair must hold exactly two: one element says the struct wants 2, three says fewer
  // elements were expected. A repeated field is refused whichever one repeats. A lone surrogate
  // inside a pair is a type refusal, where texto_opcional calls the same a value refusal.
  const Caso casos[] = {
      // A pair is an object (other members ignored, in any order) or an array of two.
      {R"({"k":[{"n":"a","o":1,"c":"x"},["b","y"],{"c":"","n":"a\u0062"}]})", pares, "a=x;b=y;ab="},
      {R"({"k":[]})", pares, ""},
      {R"({})", pares, r + "command c missing required key k"},
      {R"({"k":{}})", pares, r + "invalid type: map, expected a sequence"},
      {R"({"k":[{}]})", pares, r + "missing field `n`"},
      {R"({"k":[{"n":"a"}]})", pares, r + "missing field `c`"},
      {R"({"k":[{"n":"a","n":"b","c":""}]})", pares, r + "duplicate field `n`"},
      {R"({"k":[{"c":"","n":"a","c":""}]})", pares, r + "duplicate field `c`"},
      {R"({"k":[{"n":5,"c":"x"}]})", pares, r + "invalid type: integer `5`, expected a string"},
      {R"({"k":[{"n":"\ud800","c":"x"}]})", pares,
       r + R"(invalid type: string with a lone surrogate `\ud800`, expected a string)"},
      {R"({"k":[["a"]]})", pares, r + "invalid length 1, expected struct Par with 2 elements"},
      {R"({"k":[[]]})", pares, r + "invalid length 0, expected struct Par with 2 elements"},
      {R"({"k":[["a","b","c"]]})", pares, r + "invalid length 3, expected fewer elements in array"},
      {R"({"k":[["a",null]]})", pares, r + "invalid type: null, expected a string"},
      {R"({"k":["a"]})", pares, r + R"(invalid type: string "a", expected struct Par)"},
      // Named lists: absent and null are an empty list.
      {R"({"k":[{"name":"D","extensions":["csv","tsv"]},{"extensions":[],"name":"V","x":0}]})", listas, "D:csv,tsv;V:"},
      {R"({})", listas, ""},
      {R"({"k":null})", listas, ""},
      {R"({"k":{}})", listas, r + "invalid type: map, expected a sequence"},
      {R"({"k":[1]})", listas, r + "invalid type: integer `1`, expected a map"},
      {R"({"k":[{"extensions":[]}]})", listas, r + "each filter needs a `name` string"},
      {R"({"k":[{"name":1,"extensions":[]}]})", listas, r + "each filter needs a `name` string"},
      {R"({"k":[{"name":"a"}]})", listas, r + "each filter needs an `extensions` sequence"},
      {R"({"k":[{"name":"a","extensions":"csv"}]})", listas, r + "each filter needs an `extensions` sequence"},
      {R"({"k":[{"name":"a","extensions":[true]}]})", listas, r + "invalid type: boolean `true`, expected a string"},
      // A text, or an object whose member stands for it; null is absent.
      {R"({"k":"main"})", destino, "main"},
      {R"({"k":{"kind":"WebviewWindow","label":"otra"}})", destino, "otra"},
      {R"({"k":{"kind":"Any"}})", destino, "nada"},
      {R"({})", destino, r + "command c missing required key k"},
      {R"({"k":null})", destino, r + "command c missing required key k"},
      {R"({"k":3})", destino, r + "invalid type: integer `3`, expected a string or a map"},
      {R"({"k":{"label":[]}})", destino, r + "invalid type: sequence, expected a string"},
      // One of a closed set of texts.
      {R"({"k":"warning"})", variante, "1"},
      {R"({"k":null})", variante, "nada"},
      {R"({"k":"grave"})", variante, r + "unknown variant `grave`, expected one of `info`, `warning`, `error`"},
      {R"({"k":1})", variante, r + "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : casos) EXPECT_EQ(leer(c.json, c.leer), c.esperado) << c.json;
}

// Each string is decoded as a full parse of the same text decodes it, or refused
// where that parse refuses it: every escape JSON has, surrogate pairs in either
// case of hex, escapes next to multi-byte characters and at the ends, and the
// escapes a string cannot hold.
TEST(Argumentos, CadaEscapeDaLoQueDaUnAnalisisCompleto) {
  const std::string largo = std::string(63, 'a') + "\\n" + std::string(64, 'b') + "\\u00e9";
  // The last twelve are lone or mismatched surrogates and malformed escapes; whether each is
  // refused is taken from the full parse, not fixed here.
  const std::vector<std::string> literales = {
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u0000")",
      R"("a\u0000b")",
      R"("\u0041\u00e9\u07ff\u0800\u20ac\uffff")",
      R"("\uD834\uDD1E\ud834\udd1e\uD834\udd1E")",
      R"("\ud83d\ude00x")",
      R"("ñ\nñ€\t€𝄞\"𝄞")",
      R"("\\u0041")",
      R"("\\\\")",
      R"("x\\")",
      R"("\/\/")",
      "\"" + largo + largo + "\"",
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800x")",
      R"("\ud800\ud800")",
      R"("\ud800\u0041")",
      R"("\udbff\ue000")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\x41")",
      R"("\'")",
      R"("\U0041")",
      R"("\a")",
  };
  for (const auto& literal : literales) {
    const std::string json = R"({"k":)" + literal + "}";
    simdjson::dom::parser completo;
    simdjson::dom::element doc;
    std::string_view esperado;
    // simdjson's get answers an error code that is true on failure. The || stops at a failed
    // parse, so doc is read only after a good one, and refusa also covers k not being a string.
    const bool refusa = completo.parse(json).get(doc) || doc["k"].get_string().get(esperado);
    // Argumentos must agree both ways: a value equal to the full parse's string, or a throw
    // exactly where the full parse refused.
    base::Argumentos a("c", json);
    try {
      const std::string v = a.texto("k");
      EXPECT_FALSE(refusa) << json;
      EXPECT_EQ(v, std::string(esperado)) << json;
    } catch (const base::ErrorArgumento&) {
      EXPECT_TRUE(refusa) << json;
    }
  }
}

TEST(Argumentos, UnTextoSeLeeIgualCopiadoQueDondeEsta) {
  using A = base::Argumentos;
  struct Caso {
    std::string json;
    std::string esperado;  // what texto("k") gives, or the refusal
  };
  const std::string r = "invalid args `k` for command `c`: ";
  // Texts that are not well-formed JSON (a raw control byte, ill-formed UTF-8, an unclosed string,
  // bytes after the object) read as if k were absent: a missing-key refusal for texto and nothing
  // for texto_opcional.
  const std::string falta = r + "command c missing required key k";  // texto_opcional: nothing
  // By contrast "x\q" gives a string refusal whose text shows an empty string, and a lone
  // surrogate is a value refusal. The last case reads a 100,000-byte string in one piece.
  const Caso casos[] = {
      {R"({"k":"abc"})", "abc"},
      {R"({"k":""})", ""},
      {R"({"k":"añ€𝄞"})", "añ€𝄞"},
      {R"({"k": "a b" , "j":1})", "a b"},  // whitespace after the string
      {"{\"k\":\"x\"\n\t}", "x"},
      {R"({"k":"a\"b\\c\n\u00f1\ud834\udd1e"})", "a\"b\\c\n\u00f1\U0001d11e"},
      {R"({"k":"\\"})", "\\"},
      {R"({"\u006b":"escrita con escapes"})", "escrita con escapes"},
      {R"({"k":"\ud800"})", r + R"(invalid value: string with a lone surrogate `\ud800`, expected a string)"},
      {R"({"k":"x\q"})", r + R"(invalid type: string "", expected a string)"},
      {R"({"k":12})", r + "invalid type: integer `12`, expected a string"},
      {R"({"k":["a"]})", r + "invalid type: sequence, expected a string"},
      {"{\"k\":\"a\x01"
       "b\"}",
       falta},  // a raw control character
      {"{\"k\":\"a\xff"
       "b\"}",
       falta},  // ill-formed UTF-8
      {R"({"k":"sin cerrar})", falta},
      {R"({"k":"a"} x)", falta},
      {std::string(R"({"k":")") + std::string(100'000, 'z') + R"("})", std::string(100'000, 'z')},
  };
  // The third argument is how many bytes from json's start may be read: 0 for the plain copy, and
  // for the padded buffer either all of it or one byte short.
  const auto leer_con = [](std::string_view json, std::size_t legibles, bool opcional) {
    A a("c", json, legibles);
    try {
      return opcional ? a.texto_opcional("k").value_or("nada") : a.texto("k");
    } catch (const base::ErrorArgumento& e) {
      return e.mensaje;
    }
  };
  for (const auto& c : casos) {
    // Parsed in place, the padding after the text holds bytes that would change it if read.
    std::string con_relleno = c.json + std::string(base::RELLENO_ARGUMENTOS, '"');
    con_relleno.replace(c.json.size(), 2, "\\\"");
    // The view holds only the JSON, so the padding lies just past its end in the same buffer.
    const std::string_view en_su_sitio(con_relleno.data(), c.json.size());
    for (bool opcional : {false, true}) {
      // value_or turns texto_opcional's absent key into "nada", matching the falta cases; every
      // other answer is the same for both reads.
      const std::string esperado = opcional && c.esperado == falta ? "nada" : c.esperado;
      EXPECT_EQ(leer_con(c.json, 0, opcional), esperado) << c.json;
      // One byte short of the padded length, and then the full length: both must read exactly as
      // the copy does.
      EXPECT_EQ(leer_con(en_su_sitio, con_relleno.size() - 1, opcional), esperado)
          << "short of the padding: " << c.json;
      EXPECT_EQ(leer_con(en_su_sitio, con_relleno.size(), opcional), esperado) << "in place: " << c.json;
    }
  }
}

}  // namespace
