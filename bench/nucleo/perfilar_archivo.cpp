// perfilar_archivo ARCHIVO [SEPARADOR] [--muestra N] [--hilos N] [--lote-filas N] [--lote-bytes N] [--json]
// Streams a file through the open's own pass 2 (nucleo::leer_delimitado), read
// with read(2); SEPARADOR overrides the detection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/error_os.hpp"
#include "nucleo/csv.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "uso: %s ARCHIVO [SEPARADOR] [--muestra N] [--hilos N] [--lote-filas N] [--lote-bytes N] [--json]\n",
                 argv[0]);
    return 2;
  }
  // -1 keeps separator detection. Any argument that is not a known flag sets the separator from
  // its first byte, "\t" or "tab" gives a tab, and the last one given wins.
  int separador = -1;
  uint64_t muestra = 200000;
  nucleo::OpcionesLector opciones;
  bool json = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json")
      json = true;
    else if (a == "--muestra" && i + 1 < argc)
      muestra = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--hilos" && i + 1 < argc)
      opciones.hilos = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--lote-filas" && i + 1 < argc)
      opciones.lote_filas = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--lote-bytes" && i + 1 < argc)
      opciones.lote_bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "\\t" || a == "tab")
      separador = '\t';
    else
      separador = static_cast<unsigned char>(a[0]);
  }
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s\n", base::texto_error_os(errno).c_str());
    return 1;
  }
  nucleo::OpcionesApertura apertura;
  apertura.muestra_max = muestra;
  apertura.lector = opciones;
  if (separador >= 0) apertura.separador = static_cast<uint8_t>(separador);
  uint64_t total = 0;
  // Reads with read(2): a negative return becomes a failure with the errno text, and 0 is the end
  // of the file.
  auto fuente = [fd](uint8_t* destino, size_t n) -> base::Resultado<size_t> {
    ssize_t k = ::read(fd, destino, n);
    if (k < 0) return base::Resultado<size_t>::fallo(base::texto_error_os(errno));
    return static_cast<size_t>(k);
  };
  auto inicio = std::chrono::steady_clock::now();
  // Timing starts before fstat, whose st_size is passed as the expected total.
  struct stat st {};
  ::fstat(fd, &st);
  auto r = nucleo::leer_delimitado(fuente, static_cast<uint64_t>(st.st_size), apertura,
                                   [&](uint64_t leidos) { total = leidos; });
  auto fin = std::chrono::steady_clock::now();
  ::close(fd);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  // `ms` is whole milliseconds. For example, 1,234 ms gives 1.234 s of reading, and the rest of
  // the call up to `fin` is reported as cierre.
  const double lectura = static_cast<double>(r.valor().ms) / 1000;
  std::string salida;
  base::EscritorJson w(salida);
  // As the open does: each column's sample goes once its list is written
  // (the rest of the table stays).
  nucleo::escribir_tabla_json(w, std::move(r).valor());
  auto escrito = std::chrono::steady_clock::now();
  auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  // segundos runs from before fstat to after leer_delimitado returns. GB/s divides the bytes read
  // by it, while JSON writing is timed on its own, from `fin` to `escrito`.
  double segundos = s(inicio, fin);
  // `ms` is whole milliseconds: the finishing step is the rest of the call.
  std::fprintf(stderr,
               "bytes %llu  filas %llu  columnas %zu  lectura %.3f s  cierre %.3f s  total %.3f s  %.2f GB/s  "
               "json %.3f s (%zu bytes)\n",
               static_cast<unsigned long long>(total), static_cast<unsigned long long>(r.valor().filas),
               r.valor().columnas.size(), lectura, segundos - lectura, segundos, total / segundos / 1e9,
               s(fin, escrito), salida.size());
  if (json) {
    std::fwrite(salida.data(), 1, salida.size(), stdout);
    std::fputc('\n', stdout);
  } else {
    // One line per column. A "+" after the unique count marks that count as not exact.
    for (const auto& p : r.valor().perfil)
      std::printf("%-12s %-10s n=%llu faltantes=%llu unicos=%llu%s numericos=%llu\n", p.nombre.c_str(), p.tipo.c_str(),
                  static_cast<unsigned long long>(p.n), static_cast<unsigned long long>(p.faltantes),
                  static_cast<unsigned long long>(p.unicos), p.unicosExactos ? "" : "+",
                  static_cast<unsigned long long>(p.numericos));
  }
  return 0;
}
