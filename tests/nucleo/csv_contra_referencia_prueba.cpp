// The block reader against the byte-at-a-time reference on generated inputs:
// quotes, separators and LFs in every position, every block split, invalid
// UTF-8, NUL, CR, and many distinct values; on one thread and on several,
// with batches of a record or more, so that a column's batches are also
// worked side by side and folded in order.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "comun.hpp"
#include "referencia.hpp"

namespace {

base::Resultado<nucleo::TablaLeida> leer_referencia(const std::string& s, uint8_t sep, uint64_t muestra_max) {
  referencia::Lector r(sep, muestra_max);
  for (unsigned char b : s) r.empujar_byte(b);
  if (auto e = r.tomar_error()) return base::Resultado<nucleo::TablaLeida>::fallo(*e);
  return r.perfilar_columnas(s.size(), 7);
}

// Feeds in blocks of random sizes.
base::Resultado<nucleo::TablaLeida> leer_troceado(const std::string& s, uint8_t sep, uint64_t muestra_max,
                                                  const nucleo::OpcionesLector& o, std::mt19937_64& g,
                                                  size_t trozo_max) {
  auto lector = nucleo::LectorCsv::nuevo(sep, muestra_max, o);
  size_t i = 0;
  while (i < s.size()) {
    size_t n = std::min(s.size() - i, 1 + static_cast<size_t>(g() % trozo_max));
    lector.empujar_bloque(std::string_view(s).substr(i, n));
    if (auto e = lector.tomar_error()) return base::Resultado<nucleo::TablaLeida>::fallo(*e);
    i += n;
  }
  return std::move(lector).perfilar_columnas(s.size(), 7);
}

void comparar(const std::string& s, uint8_t sep, uint64_t muestra_max, const nucleo::OpcionesLector& o,
              std::mt19937_64& g, size_t trozo_max) {
  auto esperado = leer_referencia(s, sep, muestra_max);
  auto obtenido = leer_troceado(s, sep, muestra_max, o, g, trozo_max);
  ASSERT_EQ(obtenido.ok(), esperado.ok())
      << testing::PrintToString(s) << (esperado.ok() ? obtenido.error() : esperado.error());
  if (!esperado.ok()) {
    EXPECT_EQ(obtenido.error(), esperado.error()) << testing::PrintToString(s);
    return;
  }
  SCOPED_TRACE(testing::PrintToString(s.substr(0, 400)));
  prueba::esperar_iguales(obtenido.valor(), esperado.valor());
}

const char* const VALORES[] = {
    "1",
    "-3.5",
    "+.5",
    "7.",
    "1e5",
    "1E-3",
    "1e400",
    "1e-400",
    "0",
    "12345678901234567890",
    ".",
    "+",
    "1e",
    "NA",
    "NaN",
    "N/A",
    "null",
    "",
    "na",
    "NULL",
    "abc",
    "  x  ",
    " ",
    "\t",
    "\xC2\xA0y\xE3\x80\x80",
    "\xE9",
    "\xE2\x82",
    "\xF0\x9F\x98\x80",
    std::string_view("a\0b", 3).data(),
    "c\rd",
    "\r",
    "\xEF\xBB\xBF",
    "\"\"",
    "\"a,b\"",
    "\"x\ny\"",
    "\"a\"\"b\"",
    "ab\"c,d\"e",
    "\"ab\"cd",
    "\"  q  \"",
    "\"\"\"\"",
    "x\"\"y",
    "\"1\"",
};

std::string valor(std::mt19937_64& g) {
  size_t i = g() % std::size(VALORES);
  if (i == 28) return std::string("a\0b", 3);
  return VALORES[i];
}

// Records of roughly the header's width, with blank, short and long records.
std::string csv_aleatorio(std::mt19937_64& g, char sep) {
  size_t columnas = 1 + g() % 5;
  std::string s;
  for (size_t j = 0; j < columnas; ++j) {
    if (j) s += sep;
    s += g() % 8 == 0 ? std::string() : "c" + std::to_string(g() % 50);
  }
  s += '\n';
  size_t filas = g() % 60;
  for (size_t r = 0; r < filas; ++r) {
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
  if (g() % 10 == 0) s += "\"";
  return s;
}

// Unstructured soup of the bytes that matter.
std::string sopa(std::mt19937_64& g, char sep) {
  const char alfabeto[] = {'a', '1', '.', ' ', '"', '"', '\n', '\n', '\r', '\0', '\xE9', '\xC3', '\xB1', sep, sep};
  std::string s(g() % 300, 'a');
  for (auto& c : s) c = alfabeto[g() % sizeof alfabeto];
  return s;
}

struct Configuracion {
  const char* que;
  nucleo::OpcionesLector opciones;
  size_t trozo_max;
};

const Configuracion CONFIGURACIONES[] = {
    {"one thread, byte blocks", {1, size_t{1} << 20, 8192}, 3},
    {"one thread, tiny batches", {1, 40, 2}, 17},
    {"two threads, a record per batch", {2, 1, 1}, 5},
    {"threads, tiny batches", {4, 64, 3}, 70},
    {"eight threads, tiny batches", {8, 200, 5}, 300},
    {"threads, default batches", {3, size_t{1} << 20, 8192}, 1000},
};

TEST(ContraReferencia, CsvGenerado) {
  for (const auto& c : CONFIGURACIONES) {
    SCOPED_TRACE(c.que);
    std::mt19937_64 g(2024);
    for (int i = 0; i < 600; ++i) {
      char sep = ",;\t|"[g() % 4];
      std::string s = csv_aleatorio(g, sep);
      comparar(s, static_cast<uint8_t>(sep), g() % 4 == 0 ? g() % 5 : 200000, c.opciones, g, c.trozo_max);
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
      s += std::to_string(g() % 1000) + "," + valor(g) + ",\"" + std::to_string(g() % 7) + "\"," +
           (g() % 50 == 0 ? "\"multi\nline\"" : "t" + std::to_string(g() % 30000)) + "\n";
      if (g() % 1000 == 0) s += "\n";
    }
    comparar(s, ',', 5000, {4, 512, 16}, g, 70000);
    comparar(s, ',', 5000, {0, size_t{1} << 20, 8192}, g, 262144);
  }
}

// The sample's room is guessed from its first batch's values; here later
// values are far longer, so the sample outgrows the guess while threads run.
TEST(ContraReferencia, MuestraQueSuperaSuReservaInicial) {
  std::mt19937_64 g(23);
  std::string s = "corto,largo\n";
  for (int r = 0; r < 12000; ++r) s += std::to_string(r % 10) + "," + std::to_string(r % 7) + "\n";
  for (int r = 0; r < 30000; ++r)
    s += std::to_string(r) + ",\"" + std::string(30 + r % 40, static_cast<char>('a' + r % 26)) + ", \xC3\xA9\"\n";
  for (uint64_t muestra : {uint64_t{5000}, uint64_t{20000}, uint64_t{200000}}) {
    comparar(s, ',', muestra, {0, size_t{1} << 20, 8192}, g, 262144);
    comparar(s, ',', muestra, {3, size_t{1} << 16, 1000}, g, 70000);
  }
}

// More distinct values than the profile counts, found in one batch, in the
// fold of several, or only once the sample's are added; and exactly as many.
TEST(ContraReferencia, MuchosDistintos) {
  std::mt19937_64 g(11);
  std::string s = "id,v\n";
  for (uint64_t r = 0; r < nucleo::DISTINTOS_MAX + 50000; ++r)
    s += "id" + std::to_string(r) + "," + std::to_string(r % 977) + "\n";
  for (uint64_t r = 0; r < 1000; ++r) s += "id" + std::to_string(r * 13) + ",x\n";
  std::string justos = "id\n";
  for (uint64_t r = 0; r < nucleo::DISTINTOS_MAX; ++r) justos += std::to_string(r * 7) + "\n";
  for (uint64_t r = 0; r < 5000; ++r) justos += std::to_string(r * 21) + "\n";
  const nucleo::OpcionesLector opciones[] = {
      {4, size_t{1} << 16, 4096}, {2, size_t{1} << 20, 65536}, {8, size_t{1} << 12, 100}, {1, size_t{1} << 20, 65536}};
  for (const auto& o : opciones) {
    SCOPED_TRACE("hilos " + std::to_string(o.hilos) + ", lote " + std::to_string(o.lote_filas));
    comparar(s, ',', 100, o, g, 262144);
    comparar(s, ',', 150000, o, g, 262144);
    comparar(justos, ',', 200000, o, g, 262144);
    comparar(justos, ',', 1000, o, g, 262144);
  }
}

// A single column's running sum, mean and variance, and its first extreme of
// equal ones (0 before -0), depend on the order of the values: batches worked
// side by side must still be folded in file order.
TEST(ContraReferencia, LasSumasSiguenElOrdenDelArchivo) {
  std::mt19937_64 g(31);
  std::string una = "x\n", dos = "x;y\n";
  for (int r = 0; r < 30000; ++r) {
    const int e = static_cast<int>(g() % 34) - 17;
    std::string v = (g() % 2 ? "-" : "") + std::to_string(1 + g() % 999) + "e" + std::to_string(e);
    if (r % 1000 == 0) v = r % 2000 ? "-0" : "0";
    una += v + "\n";
    dos += v + ";" + (r % 3 ? "1e16" : "-1") + "\n";
  }
  for (const auto& o : {nucleo::OpcionesLector{2, 1 << 10, 7}, nucleo::OpcionesLector{4, 1 << 12, 64},
                        nucleo::OpcionesLector{8, 1 << 14, 500}, nucleo::OpcionesLector{0, 1 << 16, 4096}}) {
    SCOPED_TRACE("hilos " + std::to_string(o.hilos) + ", lote " + std::to_string(o.lote_filas));
    comparar(una, ',', 200000, o, g, 5000);
    comparar(una, ',', 1234, o, g, 5000);
    comparar(dos, ';', 0, o, g, 5000);
  }
}

// Where the input is split into blocks changes nothing: not inside a quoted
// field holding separators, LFs and doubled quotes, not inside a multi-byte
// character, not between a record's last byte and its LF; with a batch per
// record and threads, so that each batch ends at one of those records.
TEST(ContraReferencia, CortesEnCualquierByte) {
  const std::string archivos[] = {
      "a,b\n\"x\ny,\"\"z\"\"\",2\n3,\"\n\"\n\"\",\"a\"\"\"\n,\n4,\"5\"6\n",
      "nombre;ciudad\nJos\xC3\xA9;\xC3\x91u\xC3\xB1oa\n\"\xE5\x90\x8D\xE5\x89\x8D\";\xF0\x9F\x98\x80\n\xC2\xA0;"
      "\xE3\x80\x80\n\xE2\x82;\xC3\n",
      "v\r\n1\r\n\"a\r\nb\"\r\n\r\n  \r\n2\r",
  };
  const nucleo::OpcionesLector opciones[] = {{1, 1, 1}, {2, 1, 1}, {4, 16, 2}};
  for (const std::string& archivo : archivos) {
    const uint8_t sep = archivo.find(';') != std::string::npos ? ';' : ',';
    auto esperado = leer_referencia(archivo, sep, 3);
    ASSERT_TRUE(esperado.ok()) << esperado.error();
    for (const auto& o : opciones) {
      for (size_t corte = 0; corte <= archivo.size(); ++corte) {
        SCOPED_TRACE(testing::PrintToString(archivo) + " cut at " + std::to_string(corte) + ", hilos " +
                     std::to_string(o.hilos));
        auto lector = nucleo::LectorCsv::nuevo(sep, 3, o);
        lector.empujar_bloque(std::string_view(archivo).substr(0, corte));
        lector.empujar_bloque(std::string_view(archivo).substr(corte));
        ASSERT_FALSE(lector.tomar_error());
        auto obtenido = std::move(lector).perfilar_columnas(archivo.size(), 7);
        ASSERT_TRUE(obtenido.ok()) << obtenido.error();
        prueba::esperar_iguales(obtenido.valor(), esperado.valor());
        if (HasFailure()) return;
      }
    }
  }
}

// The open's pass 2 over a source whose reads end at every byte of a region
// past the head: a CR LF pair split between two blocks is one line end, in a
// quoted value too, and batches of one record end on each side of it.
TEST(ContraReferencia, LaAperturaConLecturasCortadasEnCualquierByte) {
  std::string archivo = "id;texto\r\n";
  for (int r = 0; archivo.size() < nucleo::CABEZA_APERTURA + 100; ++r)
    archivo += std::to_string(r) + ";\"f\xC3\xADla " + std::to_string(r % 17) + "\"\r\n";
  const size_t desde = archivo.size();
  archivo += "9;\"dentro\r\nde;\"\"comillas\"\"\"\r\n10;\xE2\x82\xAC\r\r\n11;\r12;x\r\n";
  std::string normalizado;
  for (size_t i = 0; i < archivo.size(); ++i)
    if (!(archivo[i] == '\n' && i > 0 && archivo[i - 1] == '\r')) normalizado += archivo[i] == '\r' ? '\n' : archivo[i];
  auto esperado = leer_referencia(normalizado, ';', 200000);
  ASSERT_TRUE(esperado.ok()) << esperado.error();
  esperado.valor().bytes = archivo.size();
  for (const auto& o : {nucleo::OpcionesLector{1, 1, 1}, nucleo::OpcionesLector{3, 1, 1}}) {
    for (size_t corte = desde; corte <= archivo.size(); ++corte) {
      SCOPED_TRACE("cut at " + std::to_string(corte) + ", hilos " + std::to_string(o.hilos));
      size_t i = 0;
      auto fuente = [&](uint8_t* destino, size_t n) -> base::Resultado<size_t> {
        const size_t hasta = i < corte ? corte : archivo.size();
        const size_t k = std::min(n, hasta - i);
        std::memcpy(destino, archivo.data() + i, k);
        i += k;
        return k;
      };
      nucleo::OpcionesApertura a;
      a.lector = o;
      auto obtenido = nucleo::leer_delimitado(fuente, archivo.size(), a, [](uint64_t) {});
      ASSERT_TRUE(obtenido.ok()) << obtenido.error();
      obtenido.valor().ms = 7;
      prueba::esperar_iguales(obtenido.valor(), esperado.valor());
      if (HasFailure()) return;
    }
  }
}

}  // namespace
