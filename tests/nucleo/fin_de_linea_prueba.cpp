/*
 * Tests the end-of-line normalizer, which turns CRLF and a lone CR into LF even when a CR and its
 * LF arrive in different blocks. It also tests the normalizer's use in front of the CSV reader,
 * and the separator detector that inspects the first record. normalizar appends to an output
 * vector. normalizar_en_sitio rewrites a mutable block and returns what is then pushed to the
 * reader.
 */
#include <gtest/gtest.h>

#include <random>

#include "comun.hpp"
#include "nucleo/csv.hpp"
#include "nucleo/fin_de_linea.hpp"

namespace {

using prueba::bytes_de;

// Feeds s to one normalizer in pieces ending at each cut offset (cuts must not decrease), then the
// rest, so CR state has to carry across calls.
std::string normalizar_en_trozos(const std::string& s, const std::vector<size_t>& cortes) {
  nucleo::NormalizadorFinDeLinea n;
  std::vector<uint8_t> salida;
  size_t i = 0;
  for (size_t c : cortes) {
    n.normalizar(bytes_de(std::string_view(s).substr(i, c - i)), salida);
    i = c;
  }
  n.normalizar(bytes_de(std::string_view(s).substr(i)), salida);
  return std::string(salida.begin(), salida.end());
}

// The rule one byte at a time.
std::string normalizar_referencia(const std::string& s) {
  std::string r;
  // tras_cr records that the last byte was a CR, so an LF right after it is dropped: "\r\r\n"
  // gives two LFs.
  bool tras_cr = false;
  for (char c : s) {
    if (c == '\r')
      r += '\n', tras_cr = true;
    else if (c == '\n' && tras_cr)
      tras_cr = false;
    else
      r += c, tras_cr = false;
  }
  return r;
}

TEST(FinDeLinea, CrLfYCrSueltoSonUnSoloLf) {
  const std::pair<std::string, std::string> casos[] = {
      {"a\r\nb", "a\nb"}, {"a\rb", "a\nb"},           {"a\nb", "a\nb"}, {"\r\r\n\n", "\n\n\n"},
      {"\n\r", "\n\n"},   {"\"x\r\ny\"", "\"x\ny\""}, {"", ""},         {"\r", "\n"},
  };
  for (const auto& [entrada, salida] : casos) EXPECT_EQ(normalizar_en_trozos(entrada, {}), salida);
}

TEST(FinDeLinea, ElParPartidoEntreBloquesEsUnFinDeLinea) {
  EXPECT_EQ(normalizar_en_trozos("a\r\nb", {2}), "a\nb");
  EXPECT_EQ(normalizar_en_trozos("a\r\nb", {2, 2, 3}), "a\nb");
  // The fixed seed makes the 3000 random strings of a, CR and LF, and their cut points,
  // repeatable.
  std::mt19937 g(3);
  for (int i = 0; i < 3000; ++i) {
    std::string s(g() % 40, 'x');
    for (auto& c : s) c = "a\r\n"[g() % 3];
    std::vector<size_t> cortes;
    for (size_t k = 0; k < s.size(); ++k)
      if (g() % 3 == 0) cortes.push_back(k);
    ASSERT_EQ(normalizar_en_trozos(s, cortes), normalizar_referencia(s)) << testing::PrintToString(s);
  }
}

// The same two-row table, with a quoted line break, must come from LF, CRLF and CR input pushed in
// 5-byte pieces.
TEST(FinDeLinea, AlimentaAlLectorConLaMismaTablaParaLosTresFinales) {
  std::string lf = "a,b\n1,\"x\ny\"\n2,3\n";
  std::string crlf = "a,b\r\n1,\"x\r\ny\"\r\n2,3\r\n";
  std::string cr = "a,b\r1,\"x\ry\"\r2,3\r";
  std::vector<std::string> valores;
  for (const auto& s : {lf, crlf, cr}) {
    auto lector = nucleo::LectorCsv::nuevo(',', 10);
    nucleo::NormalizadorFinDeLinea n;
    for (size_t i = 0; i < s.size(); i += 5) {
      std::string trozo = s.substr(i, 5);
      lector.empujar_bloque(n.normalizar_en_sitio({reinterpret_cast<uint8_t*>(trozo.data()), trozo.size()}));
    }
    auto r = std::move(lector).perfilar_columnas(0, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.valor().filas, 2u);
    EXPECT_EQ(r.valor().columnas[1].valores, (std::vector<std::string>{"x\ny", "3"}));
  }
}

TEST(FinDeLinea, ElParPartidoEnUnValorEntrecomilladoEsUnSoloSalto) {
  // The second block holds no CR: the LF that completes the pair must still go.
  auto lector = nucleo::LectorCsv::nuevo(',', 10);
  nucleo::NormalizadorFinDeLinea n;
  for (std::string trozo : {std::string("h\n\"a\r"), std::string("\nb\"\n")})
    lector.empujar_bloque(n.normalizar_en_sitio({reinterpret_cast<uint8_t*>(trozo.data()), trozo.size()}));
  auto r = std::move(lector).perfilar_columnas(0, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor().columnas[0].valores, std::vector<std::string>{"a\nb"});
}

// The separator is chosen among comma, semicolon, tab and pipe by how often each appears in the
// first record outside quotes. It defaults to comma when that record is empty or has none of them.
// In the ties shown, comma beats semicolon and tab beats pipe.
TEST(DetectarSeparador, PrimerRegistroFueraDeComillas) {
  const std::pair<std::string, char> casos[] = {
      {"", ','},
      {"\na;b;c", ','},
      {"\r\na;b;c", ','},
      {"\"x;y\",b", ','},
      {"a;b,c;d", ';'},
      {"a,b;c", ','},
      {"a\tb\tc|d|e", '\t'},
      {"a|b|c", '|'},
      {"abc", ','},
      {"a;b\nc,d,e,f", ';'},
      {"\"a\"\"\n;;\"\t\t,", '\t'},  // doubled quote inside quotes stays inside
      {"a\"b;c\";d,e,f", ','},       // a quote mid-field opens quotes too
      {"\"a\"\";\";b", ';'},
      {"a;b\rc,d,e", ';'},  // a lone CR ends the record
  };
  for (const auto& [cabeza, sep] : casos)
    EXPECT_EQ(nucleo::detectar_separador(bytes_de(cabeza)), static_cast<uint8_t>(sep))
        << testing::PrintToString(cabeza);
}

}  // namespace
