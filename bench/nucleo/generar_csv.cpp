// generar_csv FILAS ARCHIVO [SEMILLA]: writes the reference file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generador.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: %s FILAS ARCHIVO [SEMILLA]\n", argv[0]);
    return 2;
  }
  uint64_t filas = std::strtoull(argv[1], nullptr, 10);
  uint64_t semilla = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 42;
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  std::string s = generador::CABECERA;
  for (uint64_t i = 0; i < filas; ++i) {
    generador::anadir_fila(s, i, semilla);
    if (s.size() > (1u << 20)) {
      std::fwrite(s.data(), 1, s.size(), f);
      s.clear();
    }
  }
  std::fwrite(s.data(), 1, s.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}
