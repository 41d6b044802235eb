// generar_csv FILAS ARCHIVO [SEMILLA] [--forma referencia|estrecha|ancha|comillas]: writes a file of
// one of the shapes of generador.hpp (the reference file by default).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generador.hpp"

int main(int argc, char** argv) {
  std::vector<const char*> posicionales;
  // With no --forma, the first entry of FORMAS (referencia) is used.
  const generador::Forma* forma = &generador::FORMAS[0];
  for (int i = 1; i < argc; ++i) {
    // --forma takes the next argument as a shape name and may appear anywhere among the
    // positionals. An unknown name exits with status 2.
    if (std::strcmp(argv[i], "--forma") == 0 && i + 1 < argc) {
      const char* nombre = argv[++i];
      forma = nullptr;
      for (const auto& f : generador::FORMAS)
        if (std::strcmp(f.nombre, nombre) == 0) forma = &f;
      if (!forma) {
        std::fprintf(stderr, "forma desconocida: %s\n", nombre);
        return 2;
      }
    } else {
      posicionales.push_back(argv[i]);
    }
  }
  if (posicionales.size() < 2) {
    std::fprintf(stderr, "uso: %s FILAS ARCHIVO [SEMILLA] [--forma referencia|estrecha|ancha|comillas]\n", argv[0]);
    return 2;
  }
  // strtoull turns a non-numeric count into 0, which writes just the header. The seed defaults to
  // 42, the same one the benchmarks use.
  uint64_t filas = std::strtoull(posicionales[0], nullptr, 10);
  uint64_t semilla = posicionales.size() > 2 ? std::strtoull(posicionales[2], nullptr, 10) : 42;
  std::FILE* f = std::fopen(posicionales[1], "wb");
  if (!f) {
    std::perror(posicionales[1]);
    return 1;
  }
  std::string s = forma->cabecera();
  for (uint64_t i = 0; i < filas; ++i) {
    forma->fila(s, i, semilla);
    // The buffer is flushed once it passes 1 MiB, so memory stays near 1 MiB plus one row, even
    // for 47 KB comillas rows.
    if (s.size() > (1u << 20)) {
      std::fwrite(s.data(), 1, s.size(), f);
      s.clear();
    }
  }
  std::fwrite(s.data(), 1, s.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}
