/*
 * Checks the base text helpers against fixed cases and, for UTF-8 repair, validation and trimming,
 * against the referencia decoder on random byte strings. Also checks whole-mebibyte rounding and
 * lowercase hex output.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/texto.hpp"
#include "referencia.hpp"

namespace {

// The replacement character's UTF-8 bytes.
const std::string R = "\xEF\xBF\xBD";

TEST(Utf8, CadaSubparteMaximalInvalidaEsUnReemplazo) {
  struct Caso {
    std::string entrada, salida;
  };
  const Caso casos[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"ñandú €𝄞", "ñandú €𝄞"},
      // The Unicode Standard's own example for maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"\xE9", R},  // Latin-1 é alone
      {"caf\xE9!", "caf" + R + "!"},
      {"\xC0\xAF", R + R},                  // overlong lead bytes
      {"\xE0\x80\x80", R + R + R},          // E0 needs A0..BF next
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF5\x80", R + R},
      {"\xE2\x82", R},  // truncated at the end
      {"\xE2\x82x", R + "x"},
      {"\xF0\x9F\x98", R},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {std::string(40, 'a') + "\xFF" + std::string(40, 'b'), std::string(40, 'a') + R + std::string(40, 'b')},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(base::utf8_con_reemplazo(c.entrada), c.salida) << testing::PrintToString(c.entrada);
    // A string is valid exactly when repairing it changes nothing.
    EXPECT_EQ(base::es_utf8_valido(c.entrada), c.entrada == c.salida) << testing::PrintToString(c.entrada);
  }
}

// Random byte strings made of pieces of valid and broken sequences.
std::string texto_aleatorio(std::mt19937_64& g) {
  // The pieces mix complete sequences, truncated ones, stray continuation bytes, invalid leads and
  // Unicode spaces. Runs of up to 19 'x' are added between them.
  static const char* piezas[] = {
      "a",    " ",    "\xC3\xB1", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\xF0\x9F",     "\x80",    "\xBF",
      "\xC0", "\xC2", "\xE0\xA0", "\xED\xBF",     "\xF4\x8F\xBF",     "\xFF",     "\xE3\x80\x80", "\xC2\xA0"};
  std::string s;
  size_t n = g() % 24;
  for (size_t i = 0; i < n; ++i) {
    if (g() % 5 == 0) s += std::string(g() % 20, 'x');
    s += piezas[g() % std::size(piezas)];
  }
  return s;
}

TEST(Utf8, CoincideConLaDecodificacionPosicionAPosicion) {
  // A fixed seed makes any failing string reproducible.
  std::mt19937_64 g(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string s = texto_aleatorio(g);
    std::string esperado = referencia::decodificar(s);
    ASSERT_EQ(base::utf8_con_reemplazo(s), esperado) << testing::PrintToString(s);
    ASSERT_EQ(base::es_utf8_valido(s), esperado == s) << testing::PrintToString(s);
    // Trimming is compared on the repaired text, because referencia::recortar expects valid UTF-8.
    ASSERT_EQ(std::string(base::recortar(esperado)), referencia::recortar(esperado)) << testing::PrintToString(s);
  }
}

TEST(Recortar, QuitaElEspacioUnicodeDeLosDosExtremos) {
  struct Caso {
    std::string entrada, salida;
  };
  const Caso casos[] = {
      {"", ""},
      {"   ", ""},
      {" a b ", "a b"},
      {"\t\n\v\f\rx\r\n", "x"},
      {"\xC2\x85x\xC2\xA0", "x"},                                  // U+0085, U+00A0
      {"\xE1\x9A\x80x\xE3\x80\x80", "x"},                          // U+1680, U+3000
      {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},  // U+2000, U+200A, U+2028, U+2029
      {"\xE2\x80\xAFx\xE2\x81\x9F", "x"},                          // U+202F, U+205F
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // U+FEFF is not white space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                          // nor is U+200B
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},
      {"\xC3\xA0", "\xC3\xA0"},  // à ends in A0 but is no space
      {"\xE2\x80\x8A", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(base::recortar(c.entrada), c.salida) << testing::PrintToString(c.entrada);
}

TEST(Megas, RedondeaHaciaAbajo) {
  EXPECT_EQ(base::megas_enteros(0), 0u);
  EXPECT_EQ(base::megas_enteros(1048575), 0u);
  EXPECT_EQ(base::megas_enteros(1048576), 1u);
  // Division by 1048576 rounds down, so just under 65 MiB gives 64.
  EXPECT_EQ(base::megas_enteros(64u * 1048576 + 1048575), 64u);
}

TEST(Hex, DosDigitosMinusculosPorByteEnOrden) {
  const uint8_t bytes[] = {0x00, 0x0f, 0xf0, 0xff, 0xa5, 0x5a};
  EXPECT_EQ(base::en_hex(bytes), "000ff0ffa55a");
  EXPECT_EQ(base::en_hex({}), "");
}

}  // namespace
