/*
 * Tests EscritorJson, which appends JSON to a caller's string and puts commas between values
 * itself. lista_de_textos takes every string concatenated in one buffer together with the end
 * offset of each, and the tests compare its output with the same list written one texto() at a
 * time. medir_textos and escribir_textos split that list into runs: each run's byte length is
 * measured first, and the run is then written into exactly that room. Other tests cover reserved
 * gaps, strings left open while the caller appends to them, number formatting and, when the key
 * check is compiled in, the rule that object keys come in ascending byte order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace {

TEST(Json, EscapaComillasBarrasYControles) {
  // Only the quote, the backslash and bytes below 0x20 are escaped; DEL, '/' and UTF-8 bytes pass
  // through as they are.
  const std::pair<std::string, std::string> casos[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"ñ €\x7f/", "\"ñ €\x7f/\""},
  };
  for (const auto& [entrada, salida] : casos) {
    std::string s;
    base::EscritorJson w(s);
    w.texto(entrada);
    EXPECT_EQ(s, salida);
  }
}

TEST(Json, UnTextoVacioPuedeNoTenerDatos) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_lista();
  // A default string_view has a null data pointer; both writers must take it as an empty string,
  // and the ends {0,0} give two empty strings.
  w.texto(std::string_view());
  w.lista_de_textos(std::string_view(), std::vector<uint64_t>{0, 0});
  w.terminar_lista();
  EXPECT_EQ(s, R"(["",["",""]])");
}

// The plain form: one texto() per string.
std::string lista_valor_a_valor(const std::vector<std::string>& textos) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_lista();
  for (const auto& t : textos) w.texto(t);
  w.terminar_lista();
  return s;
}

// Builds the shared buffer: for {"a","bc"}, bytes is "abc" and fines is {1,3}, each entry the
// offset just past its string.
std::string lista_de_un_bufer(const std::vector<std::string>& textos) {
  std::string bytes;
  std::vector<uint64_t> fines;
  for (const auto& t : textos) {
    bytes += t;
    fines.push_back(bytes.size());
  }
  std::string s;
  base::EscritorJson w(s);
  w.lista_de_textos(bytes, fines);
  return s;
}

TEST(Json, UnaListaDeUnBuferSeEscribeComoTextoATexto) {
  const std::vector<std::vector<std::string>> casos = {
      {},
      {""},
      {"", "", ""},
      {"a", "bc", "ñ€😀"},
      {"12345678", "123456789abcdefg", "x"},
      {"a\"b", "plain"},
      {"clean", "ends with \\"},
      {std::string("\0in", 3), "after"},
      {"\x1f", "\x20", "\x7f", "\xc3\xa9"},
  };
  for (const auto& c : casos) EXPECT_EQ(lista_de_un_bufer(c), lista_valor_a_valor(c));
  // Every byte that needs an escape, at every place of a word and across two.
  for (int e : {0x00, 0x01, 0x08, 0x0a, 0x1f, int{'"'}, int{'\\'}}) {
    // Eighteen positions cover every offset of two full 8-byte words, plus two more bytes.
    for (size_t pos = 0; pos < 18; ++pos) {
      std::string t(18, 'k');
      t[pos] = static_cast<char>(e);
      const std::vector<std::string> c = {"antes", t, "despues"};
      EXPECT_EQ(lista_de_un_bufer(c), lista_valor_a_valor(c)) << "byte " << e << " at " << pos;
    }
  }
  // Bytes next to the escaped ones are not escaped.
  for (int e : {0x20, 0x21, 0x23, 0x5b, 0x5d, 0x80, 0xa2, 0xdc, 0xff}) {
    // Nine copies of a byte just outside the escaped set, or of a high byte, must come out
    // unchanged between the quotes.
    std::string t(9, static_cast<char>(e));
    EXPECT_EQ(lista_de_un_bufer({t}), "[\"" + t + "\"]") << "byte " << e;
  }
}

TEST(Json, UnaListaDeUnBuferLlevaSusComas) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_objeto();
  w.clave("a");
  const std::string bytes = "xyz";
  // The ends {1,3} over "xyz" give "x" and "yz"; the whole list counts as one value, so the next
  // key gets its comma.
  const std::vector<uint64_t> fines = {1, 3};
  w.lista_de_textos(bytes, fines);
  w.clave("b");
  // Empty ends give [] and still take part in the commas.
  w.lista_de_textos("", std::vector<uint64_t>{});
  w.clave("c");
  w.entero(1);
  w.terminar_objeto();
  EXPECT_EQ(s, R"({"a":["x","yz"],"b":[],"c":1})");
}

// A list written in runs, each measured and then written at its own place,
// is the list written whole; a run writes exactly the bytes it measured.
TEST(Json, UnaListaEscritaATramosEsLaListaEntera) {
  const std::vector<std::vector<std::string>> casos = {
      {"a"},
      {"", "", ""},
      {"plain", "a\"b", "", "ñ€😀", "12345678", "tab\there", std::string("\0z", 2), "end\\"},
      {"\x1f\x1f\x1f", "clean", "clean too", "\n"},
  };
  for (const auto& c : casos) {
    std::string bytes;
    std::vector<uint64_t> fines;
    for (const auto& t : c) {
      bytes += t;
      fines.push_back(bytes.size());
    }
    const std::string entera = lista_de_un_bufer(c);
    // The runs produce the inside of the list, so the brackets, the first and last bytes of the
    // whole, are dropped.
    const std::string dentro = entera.substr(1, entera.size() - 2);
    const size_t n = c.size();
    // a and b go over every pair of cut points with 0 <= a <= b <= n, empty runs at either end
    // included.
    for (size_t a = 0; a <= n; ++a) {
      for (size_t b = a; b <= n; ++b) {
        std::string s;
        for (auto [desde, hasta] : {std::pair{size_t{0}, a}, std::pair{a, b}, std::pair{b, n}}) {
          const base::TramoDeTextos t = base::medir_textos(bytes, fines, desde, hasta);
          // Eight '#' guard bytes after the measured length show any write past it.
          std::string trozo(t.largo + 8, '#');
          // escribir_textos returns one past its last byte, which must land exactly at the
          // measured length.
          char* fin = base::escribir_textos(trozo.data(), bytes, fines, t);
          EXPECT_EQ(static_cast<size_t>(fin - trozo.data()), t.largo);
          EXPECT_EQ(trozo.substr(t.largo), std::string(8, '#')) << "wrote past its room";
          s += trozo.substr(0, t.largo);
        }
        EXPECT_EQ(s, dentro) << "runs cut at " << a << " and " << b;
      }
    }
  }
}

TEST(Json, UnHuecoOcupaElSitioDeUnValor) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_objeto();
  w.clave("a");
  // hueco(3) reserves three bytes where a value goes, counts as a value for the commas, and
  // returns their offset so the caller can fill them later with replace.
  const size_t a = w.hueco(3);
  w.clave("b");
  w.empezar_lista();
  const size_t b = w.hueco(1);
  // A zero-length gap still counts as a value: its comma follows the one-byte gap, so c is b+2 and
  // the output shows ",," with nothing between.
  const size_t c = w.hueco(0);
  w.entero(2);
  w.terminar_lista();
  w.terminar_objeto();
  s.replace(a, 3, "[1]");
  s.replace(b, 1, "1");
  EXPECT_EQ(c, b + 2);
  EXPECT_EQ(s, R"({"a":[1],"b":[1,,2]})");
}

TEST(Json, UnTextoAbiertoLlevaLoQueSeLeAnade) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_objeto();
  w.clave("a");
  // abrir_texto writes only the opening quote; the bytes the caller appends to s go in unescaped,
  // and cerrar_texto adds the closing quote.
  w.abrir_texto();
  s.append("QUJD");
  w.cerrar_texto();
  w.clave("b");
  w.empezar_lista();
  w.abrir_texto();
  w.cerrar_texto();
  w.abrir_texto();
  s.append("=");
  w.cerrar_texto();
  w.terminar_lista();
  w.terminar_objeto();
  EXPECT_EQ(s, R"({"a":"QUJD","b":["","="]})");
}

TEST(Json, ComasEnObjetosYListasAnidados) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_objeto();
  w.clave("a");
  w.empezar_lista();
  w.entero(1);
  w.entero_con_signo(-2);
  w.empezar_objeto();
  w.terminar_objeto();
  w.empezar_lista();
  w.terminar_lista();
  w.nulo();
  w.terminar_lista();
  w.clave("b");
  w.booleano(false);
  w.clave("c");
  // crudo puts its text in as a value without escaping it.
  w.crudo(R"({"x":1})");
  w.clave("d");
  // Ten times UINT64_MAX needs more than 64 bits, and is written out in full decimal digits.
  w.entero_u128(static_cast<unsigned __int128>(UINT64_MAX) * 10);
  w.terminar_objeto();
  EXPECT_EQ(s, R"({"a":[1,-2,{},[],null],"b":false,"c":{"x":1},"d":184467440737095516150})");
}

TEST(Json, NumerosNoFinitosSonNull) {
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    std::string s;
    base::EscritorJson w(s);
    // Infinities and NaN have no JSON form, so numero writes null for them.
    w.numero(v);
    EXPECT_EQ(s, "null");
  }
}

TEST(Json, LosNumerosSeLeenDeVueltaIguales) {
  // The fixed seed 99 gives the same random doubles on every run.
  std::mt19937_64 g(99);
  // Includes negative zero, the smallest subnormal, the smallest normal and a large integer above
  // 2^53.
  std::vector<double> valores = {0.0, -0.0, 0.1, 1.0 / 3, 1e300, 5e-324, 2.2250738585072014e-308, 123456789012345680.0,
                                 0.95};
  for (int i = 0; i < 5000; ++i) {
    uint64_t bits = g();
    double d;
    // Random 64-bit patterns read as doubles reach every exponent; non-finite ones are left out
    // because they are written as null.
    std::memcpy(&d, &bits, 8);
    if (std::isfinite(d)) valores.push_back(d);
  }
  for (double v : valores) {
    std::string s;
    base::EscritorJson w(s);
    w.numero(v);
    double leido = std::strtod(s.c_str(), nullptr);
    // Comparing the bytes, rather than using ==, keeps -0.0 apart from 0.0, so the sign must
    // survive the round trip.
    EXPECT_EQ(std::memcmp(&leido, &v, 8), 0) << s;
  }
  std::string s;
  base::EscritorJson w(s);
  w.numero(2.5);
  w.numero(100.0);
  // Two values outside any container still get a comma between them, and 100.0 is written with no
  // fraction or exponent.
  EXPECT_EQ(s, "2.5,100");
}

}  // namespace

namespace {

#ifdef ZURVO_COMPROBAR_CLAVES
// Writes one object with the given keys, each holding null.
void escribir_claves(const std::vector<std::string>& claves) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_objeto();
  // Each key is followed by a null so that the object stays well formed; any key not strictly
  // above the one before it must stop the process.
  for (const auto& k : claves) {
    w.clave(k);
    w.nulo();
  }
  w.terminar_objeto();
}

TEST(JsonOrdenDeClaves, UnaClaveQueNoVaDespuesDeLaAnteriorSeRechaza) {
  // Ascending byte order: "armadel" < "arquitectura", "Z" < "a", "a" < "aa".
  escribir_claves({"armadel", "arquitectura", "escritorio"});
  escribir_claves({"Z", "a", "aa", "b"});
  escribir_claves({});
  // Equal keys count as out of order, and a prefix must come before its longer form.
  const std::vector<std::vector<std::string>> fuera_de_orden = {
      {"arquitectura", "armadel"},
      {"a", "a"},
      {"b", "a"},
      {"aa", "a"},
  };
  for (const auto& claves : fuera_de_orden) {
    // EXPECT_DEATH runs the writer in a child process and expects it to die with a message
    // containing this text.
    EXPECT_DEATH(escribir_claves(claves), "clave JSON fuera de orden") << claves[0] << ", " << claves[1];
  }
}

TEST(JsonOrdenDeClaves, CadaObjetoAnidadoLlevaSuPropioOrden) {
  std::string s;
  base::EscritorJson w(s);
  w.empezar_objeto();
  w.clave("m");
  w.empezar_objeto();
  w.clave("z");
  w.nulo();
  w.terminar_objeto();
  w.clave("n");  // after "m" in the outer object, whatever the inner one held
  w.empezar_lista();
  w.empezar_objeto();
  w.clave("a");
  w.nulo();
  w.terminar_objeto();
  w.empezar_objeto();
  w.clave("a");  // a new object in the list starts afresh
  w.nulo();
  w.terminar_objeto();
  w.terminar_lista();
  w.terminar_objeto();
  EXPECT_EQ(s, R"({"m":{"z":null},"n":[{"a":null},{"a":null}]})");
  // The message names the offending key and the last key of the same object, "m", not the inner
  // object's "z".
  EXPECT_DEATH(
      {
        std::string t;
        base::EscritorJson x(t);
        x.empezar_objeto();
        x.clave("m");
        x.empezar_objeto();
        x.clave("z");
        x.nulo();
        x.terminar_objeto();
        x.clave("c");
      },
      "fuera de orden: \"c\" tras \"m\"");
}
#endif

}  // namespace
