// Writes the front-end directory of the serving benchmark: a small page and a
// 5 MB script of ordinary-looking code (so it compresses as a real bundle would).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: generar_activos DIRECTORIO\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir / "assets");
  std::ofstream(dir / "index.html") << "<!doctype html><html><head><meta charset=\"utf-8\">"
                                       "<script src=\"assets/grande.js\" defer></script></head>"
                                       "<body></body></html>\n";
  std::string js;
  uint64_t x = 88172645463325252ull;
  for (unsigned i = 0; js.size() < 5'000'000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    js += "export function f" + std::to_string(i) + "(a, b) { return a * " + std::to_string(x % 1000) +
          " + b.length - " + std::to_string((x >> 20) % 97) + "; }\n";
  }
  std::ofstream(dir / "assets" / "grande.js") << js;
  return 0;
}
