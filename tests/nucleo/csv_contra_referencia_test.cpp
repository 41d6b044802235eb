// The block reader against the byte-at-a-time reference on generated inputs:
// quotes, separators and LFs in every position, every block split, invalid
// UTF-8, NUL, CR, and many distinct values; single- and multi-threaded.

#include <gtest/gtest.h>

#include <random>

#include "comun.hpp"
#include "referencia.hpp"

namespace {

// Feeds the reference reader one byte at a time and checks for an error only after all the bytes.
// leer_troceado instead stops at the first block that leaves an error pending, and `comparar`
// expects both to report the same error text.
nucleo::Resultado<nucleo::TablaLeida> leer_referencia(const std::string& s, uint8_t sep, uint64_t muestra_max) {
  referencia::Lector r(sep, muestra_max);
  for (unsigned char b : s) r.empujar_byte(b);
  if (auto e = r.tomar_error()) return nucleo::Resultado<nucleo::TablaLeida>::fallo(*e);
  return r.perfilar_columnas(s.size(), 7);
}

// Feeds in blocks of random sizes.
nucleo::Resultado<nucleo::TablaLeida> leer_troceado(const std::string& s, uint8_t sep, uint64_t muestra_max,
                                                    const nucleo::OpcionesLector& o, std::mt19937_64& g,
                                                    size_t trozo_max) {
  auto lector = nucleo::LectorCsv::nuevo(sep, muestra_max, o);
  size_t i = 0;
  while (i < s.size()) {
    // Each piece is 1 to trozo_max bytes and never runs past the end. The sizes are drawn from the
    // caller's generator, so they vary between calls yet repeat from run to run.
    size_t n = std::min(s.size() - i, 1 + static_cast<size_t>(g() % trozo_max));
    lector.empujar_bloque(std::string_view(s).substr(i, n));
    // Stops at the first block that leaves an error pending, as the host does.
    if (auto e = lector.tomar_error()) return nucleo::Resultado<nucleo::TablaLeida>::fallo(*e);
    i += n;
  }
  return std::move(lector).perfilar_columnas(s.size(), 7);
}

void comparar(const std::string& s, uint8_t sep, uint64_t muestra_max, const nucleo::OpcionesLector& o,
              std::mt19937_64& g, size_t trozo_max) {
  auto esperado = leer_referencia(s, sep, muestra_max);
  auto obtenido = leer_troceado(s, sep, muestra_max, o, g, trozo_max);
  // This check is fatal so that no value is read from a failed result. The message prints the
  // input and whichever error exists.
  ASSERT_EQ(obtenido.ok(), esperado.ok()) << testing::PrintToString(s)
                                          << (esperado.ok() ? obtenido.error() : esperado.error());
  if (!esperado.ok()) {
    EXPECT_EQ(obtenido.error(), esperado.error()) << testing::PrintToString(s);
    return;
  }
  // The trace shows at most the first 400 bytes of the input.
  SCOPED_TRACE(testing::PrintToString(s.substr(0, 400)));
  prueba::esperar_iguales(obtenido.valor(), esperado.valor());
}

// Entry 28 is made from a string with an embedded NUL, so read through its pointer it is only "a".
// `valor()` substitutes the full three bytes for that index, and the two must be kept in step if
// the list changes.
const char* const VALORES[] = {
    "1", "-3.5", "+.5", "7.", "1e5", "1E-3", "1e400", "1e-400", "0", "12345678901234567890", ".", "+", "1e",
    "NA", "NaN", "N/A", "null", "", "na", "NULL", "abc", "  x  ", " ", "\t", "\xC2\xA0y\xE3\x80\x80", "\xE9",
    "\xE2\x82", "\xF0\x9F\x98\x80", std::string_view("a\0b", 3).data(), "c\rd", "\r", "\xEF\xBB\xBF", "\"\"",
    "\"a,b\"", "\"x\ny\"", "\"a\"\"b\"", "ab\"c,d\"e", "\"ab\"cd", "\"  q  \"", "\"\"\"\"", "x\"\"y", "\"1\"",
};

std::string valor(std::mt19937_64& g) {
  size_t i = g() % std::size(VALORES);
  // Index 28 is the "a\0b" entry, whose pointer alone would read as "a".
  if (i == 28) return std::string("a\0b", 3);
  return VALORES[i];
}

// Records of roughly the header's width, with blank, short and long records.
std::string csv_aleatorio(std::mt19937_64& g, char sep) {
  size_t columnas = 1 + g() % 5;
  std::string s;
  for (size_t j = 0; j < columnas; ++j) {
    if (j) s += sep;
    // One header name in eight is empty. The rest are "c0" to "c49", so names may repeat.
    s += g() % 8 == 0 ? std::string() : "c" + std::to_string(g() % 50);
  }
  s += '\n';
  size_t filas = g() % 60;
  for (size_t r = 0; r < filas; ++r) {
    // `forma` picks the record's shape out of 40. A value of 0 gives a blank line and 1 gives only
    // separators and a space. A value of 2 gives one field more than the header, 3 to 5 give
    // between one field and the header's count, and every other value gives exactly the header's
    // width.
    uint64_t forma = g() % 40;
    if (forma == 0) {
      s += "\n";
      continue;
    }
    if (forma == 1) {
      s += std::string(g() % 3, sep) + " \n";
      continue;
    }
    size_t n = forma == 2 ? columnas + 1 : forma < 6 ? 1 + g() % columnas : columnas;
    for (size_t j = 0; j < n; ++j) {
      if (j) s += sep;
      s += valor(g);
    }
    s += '\n';
  }
  if (g() % 3 == 0 && !s.empty()) s.pop_back();  // last record without LF
  // One input in ten ends with an unmatched quote.
  if (g() % 10 == 0) s += "\"";
  return s;
}

// Unstructured soup of the bytes that matter.
std::string sopa(std::mt19937_64& g, char sep) {
  // Quote, LF and separator each appear twice, so they are drawn twice as often as the other
  // bytes.
  const char alfabeto[] = {'a', '1', '.', ' ', '"', '"', '\n', '\n', '\r', '\0', '\xE9', '\xC3', '\xB1', sep, sep};
  // The length is 0 to 299, and the 'a' fill is overwritten byte by byte.
  std::string s(g() % 300, 'a');
  for (auto& c : s) c = alfabeto[g() % sizeof alfabeto];
  return s;
}

struct Configuracion {
  const char* que;
  nucleo::OpcionesLector opciones;
  size_t trozo_max;
};

// Each configuration has a description shown in the trace, reader options, and the largest piece
// size, from 3 to 1000 bytes.
const Configuracion CONFIGURACIONES[] = {
    {"one thread, byte blocks", {1, size_t{1} << 20, 8192}, 3},
    {"one thread, tiny batches", {1, 40, 2}, 17},
    {"threads, tiny batches", {4, 64, 3}, 70},
    {"threads, default batches", {3, size_t{1} << 20, 8192}, 1000},
};

TEST(ContraReferencia, CsvGenerado) {
  for (const auto& c : CONFIGURACIONES) {
    SCOPED_TRACE(c.que);
    // The generator is reseeded for each configuration, but piece sizes are drawn from it too,
    // with different trozo_max values. So after the first input, the configurations see different
    // inputs.
    std::mt19937_64 g(2024);
    for (int i = 0; i < 600; ++i) {
      char sep = ",;\t|"[g() % 4];
      std::string s = csv_aleatorio(g, sep);
      // One input in four uses a sample limit of 0 to 4 records; the rest use 200000.
      comparar(s, static_cast<uint8_t>(sep), g() % 4 == 0 ? g() % 5 : 200000, c.opciones, g, c.trozo_max);
      // The test stops at the first input whose comparison fails fatally, so one bad input does
      // not flood the output.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ContraReferencia, SopaDeBytes) {
  for (const auto& c : CONFIGURACIONES) {
    SCOPED_TRACE(c.que);
    std::mt19937_64 g(77);
    for (int i = 0; i < 1500; ++i) {
      char sep = ",;\t|"[g() % 4];
      // The sample limit here is always 1 to 10 records.
      comparar(sopa(g, sep), static_cast<uint8_t>(sep), 1 + g() % 10, c.opciones, g, c.trozo_max);
      if (HasFatalFailure()) return;
    }
  }
}

// Long files where a 64-byte chunk, a block and a batch end at every kind of
// byte, and the column pipeline runs many batches deep.
TEST(ContraReferencia, ArchivosLargos) {
  std::mt19937_64 g(5);
  for (int i = 0; i < 4; ++i) {
    std::string s = "a,b,c,d\n";
    for (int r = 0; r < 20000; ++r) {
      // Each record holds a number, a random value (which may contain quotes, CR, LF or NUL), and
      // a quoted digit. The last field is one time in fifty a quoted field spanning two lines.
      s += std::to_string(g() % 1000) + "," + valor(g) + ",\"" + std::to_string(g() % 7) + "\"," +
           (g() % 50 == 0 ? "\"multi\nline\"" : "t" + std::to_string(g() % 30000)) + "\n";
      // Roughly one record in a thousand is followed by a blank line.
      if (g() % 1000 == 0) s += "\n";
    }
    // Each file is read twice, with different options and with pieces of up to 70000 and then
    // 262144 bytes.
    comparar(s, ',', 5000, {4, 512, 16}, g, 70000);
    comparar(s, ',', 5000, {0, size_t{1} << 20, 8192}, g, 262144);
  }
}

// The sample's room is guessed from its first batch's values; here later
// values are far longer, so the sample outgrows the guess while threads run.
TEST(ContraReferencia, MuestraQueSuperaSuReservaInicial) {
  std::mt19937_64 g(23);
  std::string s = "corto,largo\n";
  // The first 12000 records hold one-digit values. After them come quoted values of 30 to 69
  // letters followed by ", é", so later batches are much longer than early ones.
  for (int r = 0; r < 12000; ++r) s += std::to_string(r % 10) + "," + std::to_string(r % 7) + "\n";
  for (int r = 0; r < 30000; ++r)
    s += std::to_string(r) + ",\"" + std::string(30 + r % 40, static_cast<char>('a' + r % 26)) + ", \xC3\xA9\"\n";
  for (uint64_t muestra : {uint64_t{5000}, uint64_t{20000}, uint64_t{200000}}) {
    comparar(s, ',', muestra, {0, size_t{1} << 20, 8192}, g, 262144);
    comparar(s, ',', muestra, {3, size_t{1} << 16, 1000}, g, 70000);
  }
}

TEST(ContraReferencia, MuchosDistintos) {
  std::mt19937_64 g(11);
  std::string s = "id,v\n";
  // DISTINTOS_MAX + 50000 distinct ids go past the limit. The next loop then repeats 1000 earlier
  // ids (every 13th) with "x" in column v.
  for (uint64_t r = 0; r < nucleo::DISTINTOS_MAX + 50000; ++r)
    s += "id" + std::to_string(r) + "," + std::to_string(r % 977) + "\n";
  for (uint64_t r = 0; r < 1000; ++r) s += "id" + std::to_string(r * 13) + ",x\n";
  // A sample limit of 100 keeps the sample far smaller than the number of distinct values.
  comparar(s, ',', 100, {4, size_t{1} << 16, 4096}, g, 262144);
}

}  // namespace
