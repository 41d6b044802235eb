// perfilar_archivo ARCHIVO [SEPARADOR] [--muestra N] [--hilos N] [--lote-filas N] [--lote-bytes N] [--json]
// Streams a file through the reader the way the host's open does: a 65,536-byte
// head (byte-order mark skipped, separator detected), then 262,144-byte blocks
// through the line-end normalisation, the pending error taken after each block.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nucleo/csv.hpp"
#include "base/error_os.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s ARCHIVO [SEPARADOR] [--muestra N] [--hilos N] [--lote-filas N] [--lote-bytes N] [--json]\n", argv[0]);
    return 2;
  }
  int separador = -1;
  uint64_t muestra = 200000;
  nucleo::OpcionesLector opciones;
  bool json = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json") json = true;
    else if (a == "--muestra" && i + 1 < argc) muestra = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--hilos" && i + 1 < argc) opciones.hilos = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--lote-filas" && i + 1 < argc) opciones.lote_filas = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--lote-bytes" && i + 1 < argc) opciones.lote_bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "\\t" || a == "tab") separador = '\t';
    else separador = static_cast<unsigned char>(a[0]);
  }
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s\n", base::texto_error_os(errno).c_str());
    return 1;
  }
  auto inicio = std::chrono::steady_clock::now();
  std::vector<uint8_t> bloque(262144);
  size_t h = 0;
  while (h < 65536) {
    ssize_t n = ::read(fd, bloque.data() + h, 65536 - h);
    if (n < 0) {
      std::fprintf(stderr, "%s\n", base::texto_error_os(errno).c_str());
      return 1;
    }
    if (n == 0) break;
    h += static_cast<size_t>(n);
  }
  uint64_t total = h;
  std::span<const uint8_t> cabeza(bloque.data(), h);
  if (h >= 3 && std::memcmp(bloque.data(), "\xEF\xBB\xBF", 3) == 0) cabeza = cabeza.subspan(3);
  uint8_t sep = separador >= 0 ? static_cast<uint8_t>(separador) : nucleo::detectar_separador(cabeza);
  auto lector = nucleo::LectorCsv::nuevo(sep, muestra, opciones);
  nucleo::NormalizadorFinDeLinea normalizador;
  normalizador.alimentar(lector, cabeza);
  auto error = lector.tomar_error();
  while (!error) {
    ssize_t n = ::read(fd, bloque.data(), bloque.size());
    if (n < 0) {
      std::fprintf(stderr, "%s\n", base::texto_error_os(errno).c_str());
      return 1;
    }
    if (n == 0) break;
    normalizador.alimentar(lector, std::span<const uint8_t>(bloque.data(), static_cast<size_t>(n)));
    error = lector.tomar_error();
    total += static_cast<uint64_t>(n);
  }
  ::close(fd);
  if (error) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  auto leido = std::chrono::steady_clock::now();
  auto r = std::move(lector).perfilar_columnas(total, 0);
  auto fin = std::chrono::steady_clock::now();
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  std::string salida;
  nucleo::EscritorJson w(salida);
  nucleo::escribir_tabla_json(w, r.valor());
  auto escrito = std::chrono::steady_clock::now();
  auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  double segundos = s(inicio, fin);
  std::fprintf(stderr,
               "bytes %llu  filas %llu  columnas %zu  lectura %.3f s  cierre %.3f s  total %.3f s  %.2f GB/s  "
               "json %.3f s (%zu bytes)\n",
               static_cast<unsigned long long>(total), static_cast<unsigned long long>(r.valor().filas),
               r.valor().columnas.size(), s(inicio, leido), s(leido, fin), segundos, total / segundos / 1e9,
               s(fin, escrito), salida.size());
  if (json) {
    std::fwrite(salida.data(), 1, salida.size(), stdout);
    std::fputc('\n', stdout);
  } else {
    for (const auto& p : r.valor().perfil)
      std::printf("%-12s %-10s n=%llu faltantes=%llu unicos=%llu%s numericos=%llu\n", p.nombre.c_str(),
                  p.tipo.c_str(), static_cast<unsigned long long>(p.n), static_cast<unsigned long long>(p.faltantes),
                  static_cast<unsigned long long>(p.unicos), p.unicosExactos ? "" : "+",
                  static_cast<unsigned long long>(p.numericos));
  }
  return 0;
}
