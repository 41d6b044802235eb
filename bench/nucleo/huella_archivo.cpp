// huella_archivo ARCHIVO: the fingerprint as JSON, with its time on stderr.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "base/error_os.hpp"
#include "nucleo/huella.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s ARCHIVO\n", argv[0]);
    return 2;
  }
  // The clock starts before open and stops after close, so the reported time includes opening the
  // file.
  auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s\n", base::texto_error_os(errno).c_str());
    return 1;
  }
  auto r = nucleo::calcular_huella(fd, argv[1]);
  ::close(fd);
  auto t1 = std::chrono::steady_clock::now();
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  std::string s;
  base::EscritorJson w(s);
  nucleo::escribir_huella_json(w, r.valor());
  double seg = std::chrono::duration<double>(t1 - t0).count();
  std::printf("%s\n", s.c_str());
  // The JSON goes to stdout and the timing to stderr, so the output can be piped on its own. GB/s
  // is the file's bytes over that time.
  std::fprintf(stderr, "%.3f s  %.2f GB/s\n", seg, r.valor().bytes / seg / 1e9);
  return 0;
}
