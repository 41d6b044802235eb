#include "base/argumentos.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(SustitutoSolitario, SeNombraElPrimeroSinPareja) {
  struct Caso {
    const char* crudo;  // a string token as written in JSON
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {R"("")", std::nullopt},
      {R"("abc")", std::nullopt},
      {R"("\ud83d\ude00")", std::nullopt},          // a pair
      {R"("\uD83D\uDE00")", std::nullopt},          // a pair in upper case
      {R"("\u00e9\n\"")", std::nullopt},            // other escapes
      {R"("\\ud800")", std::nullopt},               // an escaped backslash, then letters
      {R"("\ud800")", R"(\ud800)"},                 // high alone
      {R"("\udc00")", R"(\udc00)"},                 // low alone
      {R"("a\ud800b")", R"(\ud800)"},
      {R"("\ud800\u0041")", R"(\ud800)"},           // high followed by no low
      {R"("\ud800\ud800\udc00")", R"(\ud800)"},     // the first high is the lone one
      {R"("\ud83d\ude00\uDFFF")", R"(\uDFFF)"},     // after a pair
      {R"("\\\ud800")", R"(\ud800)"},               // escaped backslash, then a lone escape
      {R"("\ud800)", R"(\ud800)"},                  // cut short
  };
  for (const auto& c : casos) EXPECT_EQ(base::sustituto_solitario(c.crudo), c.esperado) << c.crudo;
}

TEST(TextosDeRechazo, LaFormaDeCadaMensaje) {
  EXPECT_EQ(base::argumento_rechazado("ruta", "zr_c", "x"), "invalid args `ruta` for command `zr_c`: x");
  EXPECT_EQ(base::falta_clave("listen", "event"), "command listen missing required key event");
  EXPECT_EQ(base::tipo_invalido("null", "a string"), "invalid type: null, expected a string");
  EXPECT_EQ(base::valor_invalido("integer `-1`", "u64"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(base::describir_texto("a\"b"), R"(string "a\"b")");
  EXPECT_EQ(base::describir_sustituto_solitario(R"(\ud800)"), R"(string with a lone surrogate `\ud800`)");
}

}  // namespace
