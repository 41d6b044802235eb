// Without libFuzzer: runs a target once on every file of the directories (or
// files) given, so the seed corpus and the regression inputs replay as a test.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam);

namespace {

void repetir(const std::filesystem::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "%s\n", archivo.c_str());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path ruta(argv[i]);
    if (std::filesystem::is_directory(ruta)) {
      std::vector<std::filesystem::path> archivos;
      for (const auto& e : std::filesystem::directory_iterator(ruta))
        if (e.is_regular_file()) archivos.push_back(e.path());
      std::sort(archivos.begin(), archivos.end());
      for (const auto& a : archivos) repetir(a), ++n;
    } else {
      repetir(ruta);
      ++n;
    }
  }
  if (n == 0) {
    std::fprintf(stderr, "no hay entradas que repetir\n");
    return 1;
  }
  std::fprintf(stderr, "%zu entradas repetidas\n", n);
  return 0;
}
