// Reading arguments by key: lookups after a malformed part of the text, keys
// written with escapes, many lookups on such a text, and the refusal texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/argumentos.hpp"

namespace {

using base::Argumentos;

// Runs one lookup and turns a thrown ErrorArgumento into its message, so a value read and a
// refusal can be compared as plain strings in the same vector; any other exception still leaves
// the test.
std::string leer(Argumentos& a, const std::function<std::string(Argumentos&)>& f) {
  try {
    return f(a);
  } catch (const base::ErrorArgumento& e) {
    return e.mensaje;
  }
}

std::string texto(Argumentos& a, std::string_view k) {
  return leer(a, [&](Argumentos& x) { return x.texto(k); });
}
// The number read is turned into decimal text with std::to_string, so a successful read of 5
// compares equal to "5".
std::string entero(Argumentos& a, std::string_view k) {
  return leer(a, [&](Argumentos& x) { return std::to_string(x.entero(k)); });
}

// The full refusal expected when key k is absent for command zr_c; the key appears twice, once in
// backticks and once at the end.
std::string falta(std::string_view k) {
  return "invalid args `" + std::string(k) + "` for command `zr_c`: command zr_c missing required key " +
         std::string(k);
}

// Each case reads ruta, tam, desde and ruta again, in that order, on one object. In the first case
// ruta reads "/tmps2[" because the string ends at the unescaped quote; after the malformed part is
// met, every later lookup, including the repeat of ruta that just succeeded, reports its key as
// missing. In the other two, ruta is reported missing from the first read.
TEST(Argumentos, UnaParteMalFormadaNoRompeLasLecturasSiguientes) {
  struct Caso {
    std::string json;
    std::vector<std::string> esperado;  // ruta, tam, desde, then ruta again
  };
  const Caso casos[] = {
      // The parser meets the malformed part while looking for "tam"; before the
      // fix the next lookup used the abandoned parser.
      {R"({"ruta":"/tmps2[":,0/x.csv","#desde":"/tmp/x.c6})", {"/tmps2[", falta("tam"), falta("desde"), falta("ruta")}},
      {R"({"ruta":"x","a":"sin cerrar})", {falta("ruta"), falta("tam"), falta("desde"), falta("ruta")}},
      {"{\"ruta\":\"x\",\"a\":\"\xff\xfe\"}", {falta("ruta"), falta("tam"), falta("desde"), falta("ruta")}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.json);
    Argumentos a("zr_c", c.json);
    std::vector<std::string> obtenido = {texto(a, "ruta"), entero(a, "tam"), entero(a, "desde"), texto(a, "ruta")};
    EXPECT_EQ(obtenido, c.esperado);
  }
}

TEST(Argumentos, UnaClaveEscritaConEscapesEsLaClaveQueDeletrea) {
  struct Caso {
    const char* json;
    const char* ruta;
  };
  const Caso casos[] = {
      {R"({"r\u0075ta":"x"})", "x"},
      {R"({"desde":1,"\u0072\u0075\u0074\u0061":"y","tam":2})", "y"},
      {R"({"ru\"ta":"no","ruta":"s\u00ed"})", "sí"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.json);
    Argumentos a("zr_c", c.json);
    EXPECT_EQ(entero(a, "muestraMax"), falta("muestraMax"));
    EXPECT_EQ(texto(a, "ruta"), c.ruta);
  }
}

// A 3000-character key and a value written with an escape; eight misses come before the three
// hits. The C++ text "\\n" puts the JSON escape \n in the text, which reads back as one newline
// character.
TEST(Argumentos, MuchasBusquedasEnUnTextoConEscapes) {
  std::string largo(3000, 'a');
  std::string json = "{\"" + largo + "\":1,\"x\":\"\\n\",\"tam\":5}";
  Argumentos a("zr_c", json);
  for (const char* k : {"b", "c", "d", "e", "f", "g", "h", "i"}) EXPECT_EQ(texto(a, k), falta(k));
  EXPECT_EQ(entero(a, "tam"), "5");
  EXPECT_EQ(entero(a, largo), "1");
  EXPECT_EQ(texto(a, "x"), "\n");
}

TEST(Argumentos, CadaRechazoDiceQueFalla) {
  struct Caso {
    const char* json;
    const char* esperado;
  };
  const std::string p = "invalid args `ruta` for command `zr_c`: ";
  const Caso casos[] = {
      {R"({"ruta":null})", "invalid type: null, expected a string"},
      {R"({"ruta":7})", "invalid type: integer `7`, expected a string"},
      {R"({"ruta":["a"]})", "invalid type: sequence, expected a string"},
      // A lone surrogate escape is named, not shown as an empty string.
      {R"({"ruta":"\ud800"})", "invalid value: string with a lone surrogate `\\ud800`, expected a string"},
      {R"({"ruta":"x\udfff"})", "invalid value: string with a lone surrogate `\\udfff`, expected a string"},
      {R"({"ruta":"\ud800\u0041"})", "invalid value: string with a lone surrogate `\\ud800`, expected a string"},
      {R"({"ruta":"\\ud800"})", "\\ud800"},
      {R"({"ruta":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : casos) {
    Argumentos a("zr_c", c.json);
    std::string r = texto(a, "ruta");
    bool es_rechazo = std::string_view(c.esperado).starts_with("invalid ");
    EXPECT_EQ(r, es_rechazo ? p + c.esperado : std::string(c.esperado)) << c.json;
  }
}

// Where a u64 is expected, a string with a lone surrogate is refused as "invalid type" and the
// refusal still names the escape.
TEST(Argumentos, UnTextoConSustitutoSolitarioDondeVaUnNumero) {
  Argumentos a("zr_c", R"({"desde":"\udc00"})");
  EXPECT_EQ(entero(a, "desde"),
            "invalid args `desde` for command `zr_c`: invalid type: string with a lone surrogate `\\udc00`, "
            "expected u64");
}

}  // namespace
