#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "comun.hpp"
#include "nucleo/csv.hpp"

namespace {

struct Lectura {
  base::Resultado<nucleo::TablaLeida> tabla;
  std::vector<uint64_t> progreso;
  std::vector<size_t> pedidos;  // sizes the source was asked for
};

// Pass 2 over `archivo` from memory; the source fails with `error` once
// `falla_en` bytes have been served.
Lectura abrir(const std::string& archivo, size_t falla_en = SIZE_MAX, const std::string& error = "") {
  std::vector<uint64_t> progreso;
  std::vector<size_t> pedidos;
  size_t i = 0;
  auto fuente = [&](uint8_t* destino, size_t n) -> base::Resultado<size_t> {
    pedidos.push_back(n);
    if (i >= falla_en) return base::Resultado<size_t>::fallo(error);
    size_t k = std::min(n, archivo.size() - i);
    std::memcpy(destino, archivo.data() + i, k);
    i += k;
    return k;
  };
  auto r = nucleo::leer_delimitado(fuente, 999, {}, [&](uint64_t b) { progreso.push_back(b); });
  return {std::move(r), progreso, pedidos};
}

TEST(Apertura, ElMismoArchivoConCualquierFinDeLineaYMarcaDeOrden) {
  // The CR of a pair falls on the head's last byte, its LF in the first block.
  std::string relleno(nucleo::CABEZA_APERTURA - 8, 'x');
  const std::string casos[] = {
      "a;b\n1;" + relleno + "\n2;3\n",
      "a;b\r\n1;" + relleno + "\r\n2;3\r\n",
      "a;b\r1;" + relleno + "\r2;3\r",
      "\xEF\xBB\xBF"
      "a;b\r\n1;" +
          relleno + "\r\n2;3",
  };
  for (const auto& c : casos) {
    auto l = abrir(c);
    ASSERT_TRUE(l.tabla.ok()) << l.tabla.error();
    const auto& t = l.tabla.valor();
    EXPECT_EQ(t.separador, ';');
    EXPECT_EQ(t.filas, 2u);
    EXPECT_EQ(t.bytes, 999u);
    EXPECT_EQ(t.columnas[0].nombre, "a");
    EXPECT_EQ(t.columnas[1].valores, (std::vector<std::string>{relleno, "3"}));
    EXPECT_EQ(l.progreso, (std::vector<uint64_t>{nucleo::CABEZA_APERTURA, c.size()}));
  }
}

TEST(Apertura, LeeAtravesDeUnBufferDeBloque) {
  std::string archivo = "h\n" + std::string(3 * nucleo::BUFFER_APERTURA, '7') + "\n";
  auto l = abrir(archivo);
  ASSERT_TRUE(l.tabla.ok()) << l.tabla.error();
  // One buffer fill serves the head and the first block; then whole blocks
  // straight from the source, and one request that finds the end.
  const size_t B = nucleo::BUFFER_APERTURA;
  EXPECT_EQ(l.pedidos, (std::vector<size_t>{B, B, B, B, B}));
  ASSERT_GE(l.progreso.size(), 2u);
  EXPECT_EQ(l.progreso[0], nucleo::CABEZA_APERTURA);
  EXPECT_EQ(l.progreso[1], B);
  EXPECT_EQ(l.progreso.back(), archivo.size());
}

TEST(Apertura, UnArchivoQueCabeEnLaCabezaSeInformaUnaVez) {
  const std::string justo = "v\n" + std::string(nucleo::CABEZA_APERTURA - 3, '1') + "\n";
  const std::pair<std::string, std::vector<uint64_t>> casos[] = {
      {"", {0}},
      {"\xEF\xBB\xBF", {3}},
      {justo, {nucleo::CABEZA_APERTURA}},
  };
  for (const auto& [archivo, progreso] : casos) EXPECT_EQ(abrir(archivo).progreso, progreso);
  EXPECT_EQ(abrir("").tabla.error(), "El archivo está vacío.");
  EXPECT_EQ(abrir("\xEF\xBB\xBF").tabla.error(), "El archivo está vacío.");
}

TEST(Apertura, ElPrimerErrorTerminaLaLectura) {
  std::string ancho = "a,b\n" + std::string(nucleo::CABEZA_APERTURA, 'x') + "\n";
  const std::pair<Lectura, std::string> casos[] = {
      {abrir("a,b\n1,2,3\n"), "La fila 2 del CSV tiene más campos que la cabecera (3 frente a 2)."},
      {abrir(ancho + "1,2,3\n" + std::string(nucleo::BUFFER_APERTURA, '\n')),
       "La fila 3 del CSV tiene más campos que la cabecera (3 frente a 2)."},
      {abrir(ancho, 0, "Permission denied (os error 13)"), "Permission denied (os error 13)"},
      {abrir(ancho + std::string(2 * nucleo::BUFFER_APERTURA, '\n'), nucleo::BUFFER_APERTURA,
             "Input/output error (os error 5)"),
       "Input/output error (os error 5)"},
  };
  for (const auto& [l, mensaje] : casos) {
    ASSERT_FALSE(l.tabla.ok());
    EXPECT_EQ(l.tabla.error(), mensaje);
  }
  // The first buffer fill serves the head and the first block, where the
  // reader's error stops the reading before any other request.
  EXPECT_EQ(casos[1].first.pedidos.size(), 1u);
}

}  // namespace
