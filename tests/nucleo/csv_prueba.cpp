/*
 * Tests the CSV reader, its missing-value and number checks, the per-column profile and the JSON
 * writer. Most tests go through prueba::leer, which feeds a string to the reader and returns
 * either a table or an error message. Many cases run at several values of leer's last argument,
 * the block size, because a table or error must not depend on where the input is cut. The direct
 * reader tests push bytes with empujar_bloque, then either take a pending error with tomar_error
 * or consume the reader with perfilar_columnas. The JSON tests compare whole output text and the
 * byte range (TramoJson) reported for each column's value list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "comun.hpp"
#include "nucleo/csv.hpp"

namespace {

using prueba::leer;

// Expected message when a record has three fields under a two-column header at row 2; two cases
// below share it.
const std::string MUCHOS_CAMPOS = "La fila 2 del CSV tiene más campos que la cabecera (3 frente a 2).";

// Every malformed input must fail with exactly this message at block sizes 0, 1 and 3. Records are
// numbered from the header as row 1. Blank records still take a number, and a quoted field
// spanning lines counts as one record.
TEST(LectorCsv, MensajesDeError) {
  struct Caso {
    const char* que;
    std::string entrada;
    std::string mensaje;
  };
  // In "x,,columna_2" the empty second name becomes columna_2, numbered by position from 1, and
  // then clashes with the third. In " a ,a" trimming makes both names a. The input
  // "a\n1,2\n1,2,3\n" reports row 2, not row 3.
  const Caso casos[] = {
      {"no byte at all", "", "El archivo está vacío."},
      {"only an empty quoted last record", "\"\"", "El archivo está vacío."},
      {"ends inside quotes", "a,b\n1,\"2", "El CSV termina dentro de un campo entrecomillado."},
      {"ends inside quotes after a doubled quote", "a\n\"x\"\"", "El CSV termina dentro de un campo entrecomillado."},
      {"header only inside quotes", "\"a\nb", "El CSV termina dentro de un campo entrecomillado."},
      {"duplicate names", "a,b,a\n", "La cabecera del CSV contiene nombres de columna duplicados."},
      {"duplicate after substitution", "x,,columna_2\n", "La cabecera del CSV contiene nombres de columna duplicados."},
      {"duplicate after trimming", " a ,a\n", "La cabecera del CSV contiene nombres de columna duplicados."},
      {"duplicate in a header without LF", "a,a", "La cabecera del CSV contiene nombres de columna duplicados."},
      {"trailing separator is one more field", "a,b\n1,2,\n", MUCHOS_CAMPOS},
      {"too many fields in the last record without LF", "a,b\n1,2,3", MUCHOS_CAMPOS},
      {"blank records are numbered", "a,b\n,\n   \n\n1,2,3\n",
       "La fila 5 del CSV tiene más campos que la cabecera (3 frente a 2)."},
      {"a blank first line is the header", "\na,b\n",
       "La fila 2 del CSV tiene más campos que la cabecera (2 frente a 1)."},
      {"records, not lines, are numbered", "a,b\n\"x\ny\",1\n1,2,3\n",
       "La fila 3 del CSV tiene más campos que la cabecera (3 frente a 2)."},
      {"the first error wins", "a\n1,2\n1,2,3\n", "La fila 2 del CSV tiene más campos que la cabecera (2 frente a 1)."},
  };
  for (const auto& c : casos) {
    for (size_t bloque : {size_t{0}, size_t{1}, size_t{3}}) {
      // A block size of 0 is tried along with tiny sizes that cut inside quotes and separators.
      auto r = leer(c.entrada, ',', 200000, {}, bloque);
      ASSERT_FALSE(r.ok()) << c.que;
      EXPECT_EQ(r.error(), c.mensaje) << c.que << " (bloque " << bloque << ")";
    }
  }
}

// After a record with too many fields, later bytes are discarded. The error waits until
// tomar_error takes it, and it is handed out only once.
TEST(LectorCsv, ErrorQuedaPendienteHastaTomarloYSeIgnoraElResto) {
  auto lector = nucleo::LectorCsv::nuevo(',', 10);
  // The header has one column, so record 2 with two fields fails before the unclosed quote is
  // reached.
  lector.empujar_bloque(std::string_view("a\n1,2\n\"open"));
  // Bytes after the error were ignored: no "ends inside quotes" either.
  lector.empujar_bloque(std::string_view("more,bytes\n"));
  auto e = lector.tomar_error();
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "La fila 2 del CSV tiene más campos que la cabecera (2 frente a 1).");
  EXPECT_FALSE(lector.tomar_error());
}

// One expected table: the column names, each column's sample values in order, and the number of
// data rows.
struct CasoTabla {
  const char* que;
  std::string entrada;
  std::vector<std::string> nombres;
  std::vector<std::vector<std::string>> valores;  // per column
  // Counts non-blank data records only: the header and skipped blank records are excluded.
  uint64_t filas;
};

// Each case must give the same names, values and row count at block sizes 0, 1, 2 and 5.
TEST(LectorCsv, CamposRegistrosYCabecera) {
  // In ab"c,d"e the quote opens mid-field, so the comma stays and both quote bytes vanish, giving
  // abc,de. A record whose fields are all empty or whitespace, quoted or not, is skipped as blank.
  // A CR beside a field is trimmed like whitespace, while NUL stays inside the value. Each invalid
  // byte becomes the three-byte replacement sequence.
  const CasoTabla casos[] = {
      {"single LF", "\n", {"columna_1"}, {{}}, 0},
      {"empty names are numbered from 1", "a,,b\n", {"a", "columna_2", "b"}, {{}, {}, {}}, 0},
      {"quote opens anywhere in a field", "h,i\nab\"c,d\"e,\"ab\"cd\n", {"h", "i"}, {{"abc,de"}, {"abcd"}}, 1},
      {"doubled quote inside quotes", "h\n\"a\"\"b\"\n", {"h"}, {{"a\"b"}}, 1},
      {"quotes do not protect spaces", "h\n\"  x  \"\n", {"h"}, {{"x"}}, 1},
      {"quoted separator and LF stay in the field", "h,i\n\"x,\ny\",2\n", {"h", "i"}, {{"x,\ny"}, {"2"}}, 1},
      {"short record padded with empty", "a,b\n1\n", {"a", "b"}, {{"1"}, {""}}, 1},
      {"blank records skipped", "a,b\n,\n  \t \n\n\"\",\"  \"\n3,4\n", {"a", "b"}, {{"3"}, {"4"}}, 1},
      {"last record without LF", "a,b\n1,2", {"a", "b"}, {{"1"}, {"2"}}, 1},
      {"ends right after a closing quote", "a\n\"x\"", {"a"}, {{"x"}}, 1},
      {"last record of only quotes is nothing", "a\n1\n\"\"", {"a"}, {{"1"}}, 1},
      {"last record of a doubled quote holds a quote", "a\n\"\"\"\"", {"a"}, {{"\""}}, 1},
      {"last record ending in a separator", "a,b\n1,", {"a", "b"}, {{"1"}, {""}}, 1},
      {"CR and NUL are ordinary bytes",
       std::string("a\r,b\n1\0,\r\n", 10),
       {"a", "b"},
       {{std::string("1\0", 2)}, {""}},
       1},
      {"invalid bytes decode per field", "a\n\xE9t\xE9\n", {"a"}, {{"\xEF\xBF\xBDt\xEF\xBF\xBD"}}, 1},
      {"missing tokens stay as written", "a\nNA\nnull\n", {"a"}, {{"NA", "null"}}, 2},
      {"header names are trimmed and unquoted", " \"x y\" ,\"z\"\n1,2\n", {"x y", "z"}, {{"1"}, {"2"}}, 1},
      {"U+FEFF is kept",
       "\xEF\xBB\xBF"
       "a\n1\n",
       {"\xEF\xBB\xBF"
        "a"},
       {{"1"}},
       1},
  };
  for (const auto& c : casos) {
    for (size_t bloque : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
      auto r = leer(c.entrada, ',', 200000, {}, bloque);
      ASSERT_TRUE(r.ok()) << c.que << ": " << r.error();
      const auto& t = r.valor();
      EXPECT_EQ(t.filas, c.filas) << c.que;
      ASSERT_EQ(t.columnas.size(), c.nombres.size()) << c.que;
      for (size_t j = 0; j < c.nombres.size(); ++j) {
        EXPECT_EQ(t.columnas[j].nombre, c.nombres[j]) << c.que;
        EXPECT_EQ(t.columnas[j].valores, c.valores[j]) << c.que << " columna " << j << " bloque " << bloque;
        // The profile lists the same columns, in the same order and with the same names, as the
        // sample.
        EXPECT_EQ(t.perfil[j].nombre, c.nombres[j]) << c.que;
      }
    }
  }
}

TEST(LectorCsv, SeparadoresQueChocanConLaTabla) {
  // A separator equal to the quote never separates; equal to LF it is tested
  // first, so records never end.
  auto q = leer("a\"b\"c,d\n", '"');
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.valor().columnas[0].nombre, "abc,d");
  // With LF as the separator, "a\nb\n" is a single header record of three fields. The last of them
  // is empty and so is named columna_3.
  auto l = leer("a\nb\n", '\n');
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l.valor().columnas.size(), 3u);
  EXPECT_EQ(l.valor().columnas[2].nombre, "columna_3");
  // Tab splits fields just as the comma does.
  auto t = leer("a\tb\n1\t2\n", '\t');
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.valor().columnas[1].valores, std::vector<std::string>{"2"});
}

// With no data rows, the missing share is 0.0 even though n is 0. No numeric statistic is set, and
// the distinct count stays exact.
TEST(LectorCsv, SoloCabecera) {
  auto r = leer("a,b\n");
  ASSERT_TRUE(r.ok());
  const auto& t = r.valor();
  EXPECT_EQ(t.filas, 0u);
  EXPECT_EQ(t.filasMuestra, 0u);
  EXPECT_FALSE(t.muestreada);
  for (const auto& p : t.perfil) {
    EXPECT_EQ(p.n, 0u);
    EXPECT_EQ(p.faltantes, 0u);
    EXPECT_EQ(p.propFaltantes, 0.0);
    EXPECT_EQ(p.unicos, 0u);
    EXPECT_TRUE(p.unicosExactos);
    EXPECT_EQ(p.tipo, "categorica");
    EXPECT_FALSE(p.media || p.sd || p.varianza || p.min || p.max || p.suma);
  }
}

// The sample keeps up to muestra_max data rows, and muestreada is set when rows were left out.
// With 3 rows, a limit of 2 keeps 2 and sets the flag. A limit of 3 or more keeps all three. A
// limit of 0 keeps none and still counts as sampled.
TEST(LectorCsv, LimiteDeMuestra) {
  struct Caso {
    uint64_t muestra_max;
    uint64_t filas_muestra;
    bool muestreada;
  };
  for (auto c :
       {Caso{0, 0, true}, Caso{2, 2, true}, Caso{3, 3, false}, Caso{100, 3, false}, Caso{UINT64_MAX, 3, false}}) {
    auto r = leer("a\n1\n2\n3\n", ',', c.muestra_max);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.valor().filasMuestra, c.filas_muestra);
    EXPECT_EQ(r.valor().muestreada, c.muestreada);
    EXPECT_EQ(r.valor().columnas[0].valores.size(), c.filas_muestra);
    EXPECT_EQ(r.valor().perfil[0].n, 3u);  // the profile covers every row
    // The sum is 1+2+3 = 6 even when the sample is empty, so profile statistics come from every
    // row.
    EXPECT_EQ(r.valor().perfil[0].suma, 6.0);
  }
}

// Only these five exact spellings count as missing; case and leading spaces are not forgiven.
TEST(EsFaltante, SoloLosCincoTokensExactos) {
  for (const char* v : {"", "NA", "NaN", "N/A", "null"}) EXPECT_TRUE(nucleo::es_faltante(v)) << v;
  for (const char* v : {"na", "NULL", "n/a", "-", "nan", "Null", " NA", "NAN"})
    EXPECT_FALSE(nucleo::es_faltante(v)) << v;
}

// es_numero accepts an optional sign, digits with an optional point, and an optional exponent. It
// returns the correctly rounded double. Magnitudes that round to infinity are rejected, while
// underflow gives a signed zero or the nearest subnormal.
TEST(EsNumero, PatronYConversionFinita) {
  struct Caso {
    std::string texto;
    std::optional<double> valor;
  };
  // A zero mantissa stays zero under any exponent. 17976931348623159e292 lies beyond the halfway
  // point above the largest finite double, so it rounds to infinity and is rejected.
  // 179769313486231570e291 rounds down to that largest double. 2.5e-324 rounds up to the smallest
  // subnormal, while 2.4e-324 falls below half of it and gives 0.
  const Caso casos[] = {
      {"12", 12.0},
      {"-3.5", -3.5},
      {"+.5", 0.5},
      {"7.", 7.0},
      {"007", 7.0},
      {"1e5", 1e5},
      {"1.E-3", 1e-3},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0.000e99999999999999999999", 0.0},
      {"2.4e-324", 0.0},
      {"2.5e-324", 5e-324},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      {"17976931348623159e292", std::nullopt},
      {"179769313486231570e291", 1.7976931348623157e308},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"9007199254740993", 9007199254740992.0},  // ties to even, needs the slow path
      {"0.30000000000000004", 0.30000000000000004},
      {"1e22", 1e22},
      {"1e23", 1e23},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1,5", std::nullopt},
      {"1 000", std::nullopt},
      {"0x1A", std::nullopt},
      {"12kg", std::nullopt},
      {"inf", std::nullopt},
      {"Infinity", std::nullopt},
      {"nan", std::nullopt},
      {"--1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // full-width 1
      {"\xD9\xA1", std::nullopt},      // Arabic-Indic 1
      {" 1", std::nullopt},
  };
  for (const auto& c : casos) {
    auto x = nucleo::es_numero(c.texto);
    ASSERT_EQ(x.has_value(), c.valor.has_value()) << c.texto;
    if (x) {
      EXPECT_EQ(*x, *c.valor) << c.texto;
      // The sign bit is checked separately because -0.0 == 0.0, which would let the sign of
      // -1e-400 go unchecked.
      EXPECT_EQ(std::signbit(*x), std::signbit(*c.valor)) << c.texto;
    }
  }
}

// One column, a value per line, profiled.
nucleo::PerfilColumna perfil_de(const std::vector<std::string>& valores) {
  // Each value is one line under header x. An empty value makes a blank line, which the reader
  // skips, so it adds no row rather than a missing one.
  std::string s = "x\n";
  for (const auto& v : valores) s += v + "\n";
  auto r = leer(s);
  // EXPECT is used instead of ASSERT because a gtest ASSERT only works in functions returning
  // void.
  EXPECT_TRUE(r.ok());
  return r.valor().perfil.at(0);
}

// Returns v with mas appended veces times. v is taken by value, so the caller's vector is not
// changed.
std::vector<std::string> repetir(std::vector<std::string> v, const std::vector<std::string>& mas, int veces) {
  for (int i = 0; i < veces; ++i) v.insert(v.end(), mas.begin(), mas.end());
  return v;
}

// A column is numerica when at least 95% of its non-missing values parse as numbers. It is binaria
// when those numbers have at most two distinct values. Otherwise it is categorica up to 20
// distinct levels and texto above that. Distinct values are compared as text, and missing values
// are not counted among them.
TEST(Perfil, Tipos) {
  struct Caso {
    const char* que;
    std::vector<std::string> valores;
    std::string tipo;
    uint64_t unicos;
  };
  std::vector<std::string> diecinueve;
  for (int i = 0; i < 19; ++i) diecinueve.push_back(std::to_string(i));
  std::vector<std::string> dieciocho(diecinueve.begin(), diecinueve.end() - 1);
  std::vector<std::string> veintiuno;
  for (int i = 0; i < 21; ++i) veintiuno.push_back("w" + std::to_string(i));
  // 19 numbers plus one word is 19/20 = 0.95, exactly the threshold. 18 numbers plus one word is
  // 18/19 ≈ 0.947, below it.
  const Caso casos[] = {
      {"share exactly 0.95 is numeric", repetir(diecinueve, {"word"}, 1), "numerica", 20},
      {"share 18/19 is not", repetir(dieciocho, {"word"}, 1), "categorica", 19},
      {"0 and 1 only", {"0", "1", "1", "0"}, "binaria", 2},
      {"one distinct number", {"5", "5", "5"}, "binaria", 1},
      {"1 and 1.0 are two values", {"1", "1.0", "2"}, "numerica", 3},
      {"missing values do not count against the share", {"1", "NA", "", "2", "3"}, "numerica", 3},
      {"all missing", {"NA", "null", "N/A"}, "categorica", 0},
      {"twenty levels", std::vector<std::string>(veintiuno.begin(), veintiuno.end() - 1), "categorica", 20},
      {"twenty-one levels", veintiuno, "texto", 21},
      {"1e400 is text", {"1e400", "1e400"}, "categorica", 1},
      {"lowercase na is text", {"na", "1", "2"}, "categorica", 3},
  };
  for (const auto& c : casos) {
    auto p = perfil_de(c.valores);
    EXPECT_EQ(p.tipo, c.tipo) << c.que;
    EXPECT_EQ(p.unicos, c.unicos) << c.que;
    // The mean and sum exist only for the two numeric types.
    bool numerico = c.tipo == "numerica" || c.tipo == "binaria";
    EXPECT_EQ(p.media.has_value(), numerico) << c.que;
    EXPECT_EQ(p.suma.has_value(), numerico) << c.que;
  }
}

TEST(Perfil, Estadisticos) {
  // n counts all 9 rows, including NA, while numericos counts the 7 values that parse.
  auto p = perfil_de({"2", "4", "NA", "4", "5", "5", "7", "9", "word"});
  EXPECT_EQ(p.n, 9u);
  EXPECT_EQ(p.faltantes, 1u);
  EXPECT_DOUBLE_EQ(p.propFaltantes, 1.0 / 9);
  EXPECT_EQ(p.numericos, 7u);
  EXPECT_EQ(p.tipo, "categorica");  // 7/8 < 0.95
  // For 2,4,4,4,5,5,7,9 the sum 40 gives a mean of 5. The squared deviations add to
  // 9+1+1+1+0+0+4+16 = 32, and the variance divides by n−1 = 7.
  auto q = perfil_de({"2", "4", "4", "4", "5", "5", "7", "9"});
  EXPECT_EQ(q.tipo, "numerica");
  EXPECT_DOUBLE_EQ(*q.media, 5.0);
  EXPECT_DOUBLE_EQ(*q.varianza, 32.0 / 7);
  EXPECT_DOUBLE_EQ(*q.sd, std::sqrt(32.0 / 7));
  EXPECT_EQ(*q.min, 2.0);
  EXPECT_EQ(*q.max, 9.0);
  EXPECT_EQ(*q.suma, 40.0);

  // A single value has a mean, min, max and sum, but no variance or sd, since n−1 would be 0.
  auto uno = perfil_de({"-2.5"});
  EXPECT_EQ(*uno.media, -2.5);
  EXPECT_EQ(*uno.min, -2.5);
  EXPECT_EQ(*uno.max, -2.5);
  EXPECT_EQ(*uno.suma, -2.5);
  EXPECT_FALSE(uno.sd);
  EXPECT_FALSE(uno.varianza);

  // The plain sum overflows while the mean does not.
  auto grande = perfil_de({"1e308", "1e308", "1e308"});
  EXPECT_TRUE(std::isinf(*grande.suma));
  // The mean stays at 1e308, so it is not taken as sum/n, which would be infinite here.
  EXPECT_DOUBLE_EQ(*grande.media, 1e308);
}

// DISTINTOS_MAX caps the set of distinct values. Filling it exactly keeps unicosExactos true,
// while one more new value leaves unicos at the cap and clears the flag.
TEST(Perfil, TopeDeDistintos) {
  const uint64_t tope = nucleo::DISTINTOS_MAX;
  std::string lleno = "v\n", desbordado = "v\n";
  for (uint64_t i = 0; i < tope; ++i) lleno += "k" + std::to_string(i) + "\n";
  desbordado = lleno + "nuevo\n";
  // Repeats of values seen before the set filled are still repeats.
  for (uint64_t i = 0; i < 1000; ++i) lleno += "k" + std::to_string(i * 7) + "\n";
  auto a = leer(lleno);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.valor().perfil[0].unicos, tope);
  EXPECT_TRUE(a.valor().perfil[0].unicosExactos);
  auto b = leer(desbordado);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.valor().perfil[0].unicos, tope);
  EXPECT_FALSE(b.valor().perfil[0].unicosExactos);
}

// Keys are sorted at every level, and absent optional statistics are left out rather than written
// as null. Whole doubles print without a decimal point, and bytes is the input's length, 17.
// Column n holds 1 and 2, so it is binaria with mean 1.5, variance 0.5/1 = 0.5 and sd √0.5.
TEST(TablaJson, ClavesOrdenadasYEstadisticosAusentes) {
  auto r = leer("n,t\n1,a\n2,\"b\"\"c\"\n", ',', 200000);
  ASSERT_TRUE(r.ok());
  std::string s;
  base::EscritorJson w(s);
  nucleo::escribir_tabla_json(w, r.valor());
  EXPECT_EQ(s, R"({"bytes":17,"columnas":[{"nombre":"n","valores":["1","2"]},{"nombre":"t","valores":["a","b\"c"]}],)"
               R"("filas":2,"filasMuestra":2,"ms":7,"muestreada":false,"perfil":[)"
               R"({"faltantes":0,"max":2,"media":1.5,"min":1,"n":2,"nombre":"n","numericos":2,"propFaltantes":0,)"
               R"("sd":0.7071067811865476,"suma":3,"tipo":"binaria","unicos":2,"unicosExactos":true,"varianza":0.5},)"
               R"({"faltantes":0,"n":2,"nombre":"t","numericos":0,"propFaltantes":0,"tipo":"categorica","unicos":2,)"
               R"("unicosExactos":true}],"separador":","})");
}

// Samples hold values decoded, trimmed and unquoted. The writer escapes the quote, the backslash
// and bytes below 0x20, and leaves DEL and valid multi-byte text as they are. Invalid or truncated
// sequences were already replaced when the value was read.
TEST(TablaJson, LosValoresDeLaMuestraLleganAlJsonTalCual) {
  struct Caso {
    const char* que;
    std::string campo;  // as written in the file
    std::string valor;  // in the sample
    std::string json;   // in "valores"
  };
  const Caso casos[] = {
      {"plain", "plain", "plain", R"("plain")"},
      {"doubled quote", R"("q""uote")", "q\"uote", R"("q\"uote")"},
      {"backslash", R"(back\slash)", "back\\slash", R"("back\\slash")"},
      {"quoted line end", "\"x\ny\"", "x\ny", R"("x\ny")"},
      {"inner tab", "tab\there", "tab\there", R"("tab\there")"},
      {"control bytes",
       "\x01"
       "c\x1f",
       "\x01"
       "c\x1f",
       R"("\u0001c\u001f")"},
      {"DEL is not escaped", "\x7f", "\x7f", "\"\x7f\""},
      {"multi-byte", "été 日本 😀", "été 日本 😀", "\"été 日本 😀\""},
      {"invalid byte", "bad\xff", "bad\xEF\xBF\xBD", "\"bad\xEF\xBF\xBD\""},
      {"truncated sequence", "\xc3", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"trimmed", "  pad  ", "pad", R"("pad")"},
      {"empty", "", "", R"("")"},
      {"quoted empty", R"("")", "", R"("")"},
      {"missing marker kept", "NA", "NA", R"("NA")"},
      {"quoted separator", R"("a,b")", "a,b", R"("a,b")"},
      {"escape past the first word", R"("abcdefghij""klmnopq\")", "abcdefghij\"klmnopq\\",
       R"("abcdefghij\"klmnopq\\")"},
      {"long clean value", std::string(40, 'z'), std::string(40, 'z'), "\"" + std::string(40, 'z') + "\""},
  };
  // One file with every case as a row, and each case alone: a column with
  // nothing to escape and one with a single escape take different paths.
  std::string todo = "v,w\n";
  std::vector<std::string> valores;
  std::string json;
  for (const auto& c : casos) {
    todo += c.campo + ",1\n";
    valores.push_back(c.valor);
    // Builds the expected list for the combined file, with values separated by commas.
    json += (json.empty() ? "" : ",") + c.json;
    // Each case is also read alone, followed by a row "-", so its list is [value,"-"] and can be
    // found with a plain substring search.
    auto r = leer("v,w\n" + c.campo + ",1\n-,1\n");
    ASSERT_TRUE(r.ok()) << c.que;
    EXPECT_EQ(r.valor().columnas[0].valores, (std::vector<std::string>{c.valor, "-"})) << c.que;
    std::string s;
    base::EscritorJson w(s);
    nucleo::escribir_tabla_json(w, r.valor());
    EXPECT_NE(s.find(R"("valores":[)" + c.json + R"(,"-"])"), std::string::npos) << c.que << ": " << s;
  }
  // All cases now sit in one column, where values that need escapes and values that don't share
  // one list.
  auto r = leer(todo);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor().columnas[0].valores, valores);
  std::string s;
  base::EscritorJson w(s);
  nucleo::escribir_tabla_json(w, r.valor());
  EXPECT_NE(s.find(R"({"nombre":"v","valores":[)" + json + "]}"), std::string::npos) << s;
}

// Infinite and NaN statistics print as null. Fields never set keep their defaults: zero counts and
// unicosExactos true.
TEST(TablaJson, EstadisticoNoFinitoEsNull) {
  nucleo::PerfilColumna p;
  p.nombre = "x";
  p.tipo = "numerica";
  p.suma = std::numeric_limits<double>::infinity();
  p.varianza = std::numeric_limits<double>::quiet_NaN();
  std::string s;
  base::EscritorJson w(s);
  nucleo::escribir_perfil_json(w, p);
  EXPECT_EQ(s, R"({"faltantes":0,"n":0,"nombre":"x","numericos":0,"propFaltantes":0,"suma":null,)"
               R"("tipo":"numerica","unicos":0,"unicosExactos":true,"varianza":null})");
}

TEST(EntradaHostil, CabeceraAnchaCampoEnormeYRegistrosDeSeparadores) {
  // Builds a header of 100000 names read in 65536-byte blocks. Short records are padded with empty
  // values, so the last column has two missing values, from data rows 1 and 2.
  std::string cabecera;
  for (int i = 0; i < 100000; ++i) cabecera += "c" + std::to_string(i) + ",";
  cabecera.back() = '\n';
  std::string datos = cabecera + "1\n2,3\n";
  auto r = leer(datos, ',', 200000, {}, 65536);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor().columnas.size(), 100000u);
  EXPECT_EQ(r.valor().perfil[99999].faltantes, 2u);
  EXPECT_EQ(r.valor().columnas[1].valores, (std::vector<std::string>{"", "3"}));

  // A record of only separators is blank, however many fields it has.
  auto comas = leer("a,b\n" + std::string(5000000, ',') + "\n1,2\n" + std::string(3000000, ','), ',', 10, {}, 65536);
  ASSERT_TRUE(comas.ok());
  EXPECT_EQ(comas.valor().filas, 1u);
  // The x makes the record non-blank, so its 3000001 fields are counted against the header's 2.
  auto muchas = leer("a,b\n" + std::string(3000000, ',') + "x\n", ',', 10, {}, 65536);
  ASSERT_FALSE(muchas.ok());
  EXPECT_EQ(muchas.error(), "La fila 2 del CSV tiene más campos que la cabecera (3000001 frente a 2).");

  // A 64 MiB quoted field read in 256 KiB blocks must arrive whole in the sample.
  std::string enorme = "a\n\"" + std::string(64u << 20, 'x') + "\"\n";
  auto e = leer(enorme, ',', 200000, {}, 262144);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e.valor().columnas[0].valores.at(0).size(), 64u << 20);
}

}  // namespace

// Each column's sample is handed over once, as soon as it is full, and it is
// the sample the table ends with; with fewer rows than the sample, never.
TEST(MuestraLlena, SeEntregaUnaVezPorColumnaYEsLaDelFinal) {
  // 5000 rows of three columns. The second is quoted and holds a comma and a multi-byte character,
  // so splitting and decoding both cross block edges.
  std::string csv = "a,b,c\n";
  for (int i = 0; i < 5000; ++i) {
    csv += std::to_string(i) + ",\"ñ," + std::to_string(i % 13) + "\",x" + std::to_string(i % 5) + "\n";
  }
  struct Caso {
    uint64_t muestra_max;
    unsigned hilos;
    size_t lote_filas;
    bool se_llena;
  };
  // The sample fills only when muestra_max is between 1 and 5000, the row count. The cases vary
  // the thread count, including 0, and the rows per batch, down to 1.
  const Caso casos[] = {
      {1000, 1, 8192, true}, {1000, 3, 64, true},  {1000, 0, 7, true}, {4999, 3, 100, true},
      {5000, 1, 64, true},   {5001, 3, 64, false}, {0, 1, 64, false},  {1, 2, 1, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("muestra " + std::to_string(c.muestra_max) + ", hilos " + std::to_string(c.hilos) + ", lote " +
                 std::to_string(c.lote_filas));
    std::mutex m;
    std::map<size_t, std::vector<nucleo::ValoresMuestra>> entregadas;
    nucleo::OpcionesLector o;
    o.hilos = c.hilos;
    o.lote_filas = c.lote_filas;
    // The callback may run on several threads, hence the mutex. It stores a copy of each sample
    // under its column index.
    auto lector = nucleo::LectorCsv::nuevo(',', c.muestra_max, o, [&](size_t j, const nucleo::ValoresMuestra& v) {
      std::lock_guard<std::mutex> l(m);
      entregadas[j].push_back(v);
    });
    // Blocks of 4093 bytes cut rows at offsets that shift from block to block.
    for (size_t i = 0; i < csv.size(); i += 4093) lector.empujar_bloque(std::string_view(csv).substr(i, 4093));
    auto t = std::move(lector).perfilar_columnas(csv.size(), 0);
    ASSERT_TRUE(t);
    if (!c.se_llena) {
      EXPECT_TRUE(entregadas.empty());
      continue;
    }
    ASSERT_EQ(entregadas.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
      ASSERT_EQ(entregadas[j].size(), 1u) << "columna " << j;
      // The sample handed over equals the final one, so rows after it filled never changed it.
      EXPECT_EQ(entregadas[j][0], t.valor().columnas[j].valores) << "columna " << j;
      EXPECT_EQ(entregadas[j][0].size(), c.muestra_max);
    }
  }
}

// An input that ends inside a quoted field, just after the sample is full:
// the read fails, and every column has still been handed its sample.
TEST(MuestraLlena, TambienCuandoLaEntradaAcabaEntreComillas) {
  std::string csv = "a,b,c,d,e\n";
  // 3000 complete rows, then an unclosed quote. With a limit of 2990, each sample fills before the
  // failing end is reached.
  for (int i = 0; i < 3000; ++i) csv += std::to_string(i) + ",\"q,\",x,y,z\n";
  csv += "9,\"sin cerrar";
  for (unsigned hilos : {1u, 2u, 4u}) {
    SCOPED_TRACE("hilos " + std::to_string(hilos));
    std::mutex m;
    std::map<size_t, size_t> llenas;
    nucleo::OpcionesLector o;
    o.hilos = hilos;
    o.lote_filas = 16;
    auto lector = nucleo::LectorCsv::nuevo(',', 2990, o, [&](size_t j, const nucleo::ValoresMuestra& v) {
      std::lock_guard<std::mutex> l(m);
      llenas[j] = v.size();
    });
    lector.empujar_bloque(csv);
    // perfilar_columnas consumes the reader; here it returns a failure.
    EXPECT_FALSE(std::move(lector).perfilar_columnas(csv.size(), 0));
    EXPECT_EQ(llenas, (std::map<size_t, size_t>{{0, 2990}, {1, 2990}, {2, 2990}, {3, 2990}, {4, 2990}}));
  }
}

// Writing the table by value gives the same text, in the same places, and
// lets every column's sample go; with samples larger than what is written at
// a time, so that they go in several pieces.
TEST(TablaJson, LaTablaEscritaPorValorSueltaSuMuestra) {
  // Five columns of 400000 values with an unusual value at every 501st index. An empty column is
  // inserted at index 2, with a copied profile to match.
  nucleo::TablaLeida t;
  const char* raros[] = {"a\"b", "x\ny", "\x01", "ñ€", "\\", ""};
  for (int c = 0; c < 5; ++c) {
    nucleo::ValoresMuestra v;
    for (size_t i = 0; i < 400000; ++i)
      v.push_back(i % 501 == 0 ? raros[i / 501 % 6] : std::string(40 + c * 4, 'v') + std::to_string(i));
    t.columnas.push_back({"c" + std::to_string(c), v});
    nucleo::PerfilColumna p;
    p.nombre = t.columnas.back().nombre;
    p.tipo = "texto";
    t.perfil.push_back(p);
  }
  t.columnas.insert(t.columnas.begin() + 2, {"vacia", {}});
  t.perfil.insert(t.perfil.begin() + 2, t.perfil[0]);
  t.filas = 400000;
  // Both buffers start with the same prefix, so the reported ranges are offsets into text that is
  // already there.
  std::string por_referencia = "{\"antes\":", por_valor = por_referencia;
  std::vector<nucleo::TramoJson> tramos_r, tramos_v;
  base::EscritorJson wr(por_referencia), wv(por_valor);
  nucleo::escribir_tabla_json(wr, t, &tramos_r);
  nucleo::TablaLeida copia = t;
  // copia is moved in. Afterwards its columns keep their names, but their value lists are empty,
  // as the loop checks.
  nucleo::escribir_tabla_json(wv, std::move(copia), &tramos_v);
  EXPECT_GT(por_valor.size(), size_t{64} << 20);
  // EXPECT_TRUE on == avoids printing two strings of more than 64 MiB when they differ, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(por_valor == por_referencia);
  ASSERT_EQ(tramos_v.size(), tramos_r.size());
  for (size_t j = 0; j < tramos_v.size(); ++j) {
    EXPECT_EQ(tramos_v[j].desde, tramos_r[j].desde);
    EXPECT_EQ(tramos_v[j].hasta, tramos_r[j].hasta);
    EXPECT_TRUE(copia.columnas[j].valores.empty()) << "columna " << j;
    EXPECT_EQ(copia.columnas[j].nombre, t.columnas[j].nombre);
  }
}

// Where the table writer says each column's list lies holds exactly what the
// list writer writes on its own.
TEST(TablaJson, CadaListaDeValoresEstaDondeDice) {
  // Values with a doubled quote, a backslash, a multi-byte character, a control byte, an empty
  // field and NA.
  auto t = prueba::leer("x,y\n1,\"ñ\"\"\\\"\n2,\x01z\n,NA\n");
  ASSERT_TRUE(t);
  std::string out = "{\"antes\":";
  base::EscritorJson w(out);
  std::vector<nucleo::TramoJson> tramos;
  // tramos gets one half-open [desde, hasta) range per column, counted from the start of out,
  // prefix included.
  nucleo::escribir_tabla_json(w, t.valor(), &tramos);
  ASSERT_EQ(tramos.size(), 2u);
  for (size_t j = 0; j < 2; ++j) {
    std::string sola;
    base::EscritorJson ws(sola);
    nucleo::escribir_valores_json(ws, t.valor().columnas[j].valores);
    EXPECT_EQ(out.substr(tramos[j].desde, tramos[j].hasta - tramos[j].desde), sola) << "columna " << j;
  }
}

// A sample large enough to be written on several threads, in runs cut inside
// lists and between escapes: each list is what the list writer writes alone,
// and the rest of the object is what it is with no sample at all.
TEST(TablaJson, UnaMuestraGrandeSeEscribeComoCadaListaSola) {
  // The columns are: 700000 short values with scattered escapes, an empty one, one holding a 3 MiB
  // value, and five values of exactly 1 MiB each.
  constexpr size_t MIB = size_t{1} << 20;
  nucleo::TablaLeida t;
  t.filas = 700000;
  auto columna = [&](std::string nombre) -> nucleo::ValoresMuestra& {
    t.columnas.push_back({std::move(nombre), {}});
    nucleo::PerfilColumna p;
    p.nombre = t.columnas.back().nombre;
    p.tipo = "texto";
    t.perfil.push_back(p);
    return t.columnas.back().valores;
  };
  {
    nucleo::ValoresMuestra& v = columna("cortos");
    const char* raros[] = {"a\"b", "x\ny", "\x01", "ñ€", "\\", ""};
    for (size_t i = 0; i < 700000; ++i) v.push_back(i % 997 == 0 ? raros[i / 997 % 6] : "v" + std::to_string(i));
  }
  columna("vacia");
  {
    nucleo::ValoresMuestra& v = columna("enorme");
    std::string grande(3 * MIB, 'g');
    // Puts a quote, which needs an escape, at the last byte of each of the three MiB.
    for (size_t k = 1; k <= 3; ++k) grande[k * MIB - 1] = '"';
    v.push_back("antes");
    v.push_back(grande);
    v.push_back("despues");
  }
  {
    nucleo::ValoresMuestra& v = columna("justos");
    for (int k = 0; k < 5; ++k) v.push_back(std::string(MIB, static_cast<char>('a' + k)));
  }
  std::string out = "{\"antes\":";
  base::EscritorJson w(out);
  std::vector<nucleo::TramoJson> tramos;
  nucleo::escribir_tabla_json(w, t, &tramos);
  ASSERT_EQ(tramos.size(), t.columnas.size());

  // The same table with every sample emptied gives the expected text for everything outside the
  // lists.
  nucleo::TablaLeida sin_muestra = t;
  for (auto& c : sin_muestra.columnas) c.valores = {};
  std::string esperado = "{\"antes\":";
  base::EscritorJson we(esperado);
  nucleo::escribir_tabla_json(we, sin_muestra);

  std::string resto;
  size_t desde = 0;
  // Each list must match escribir_valores_json run alone. Replacing each range with [] must
  // rebuild the text of the sample-free table.
  for (size_t j = 0; j < t.columnas.size(); ++j) {
    std::string sola;
    base::EscritorJson ws(sola);
    nucleo::escribir_valores_json(ws, t.columnas[j].valores);
    EXPECT_TRUE(out.compare(tramos[j].desde, tramos[j].hasta - tramos[j].desde, sola) == 0) << "columna " << j;
    resto += out.substr(desde, tramos[j].desde - desde) + "[]";
    // The next unmatched text starts right after this column's list.
    desde = tramos[j].hasta;
  }
  resto += out.substr(desde);
  EXPECT_EQ(resto, esperado);
}
