#include "nucleo/base64.hpp"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace nucleo {

namespace {

constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: halves the lookups of the 6-bit table.
struct TablaDoble {
  std::array<std::array<char, 2>, 4096> par{};
  constexpr TablaDoble() {
    for (unsigned i = 0; i < 4096; ++i) par[i] = {ALFABETO[i >> 6], ALFABETO[i & 63]};
  }
};

constexpr TablaDoble TABLA{};

inline void poner_par(char* d, unsigned indice) { std::memcpy(d, TABLA.par[indice].data(), 2); }

}  // namespace

void anadir_base64(std::string& salida, std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  const size_t largo = (n + 2) / 3 * 4;
  const size_t base = salida.size();
  if (largo >= (size_t{8} << 20)) {
    // A fresh output of this size is faulted in page by page; ask for huge
    // pages first (only a hint: the memory is the string's own).
    salida.reserve(base + largo);
    constexpr uintptr_t PAGINA = uintptr_t{2} << 20;
    auto ini = (reinterpret_cast<uintptr_t>(salida.data()) + base + PAGINA - 1) & ~(PAGINA - 1);
    auto fin = (reinterpret_cast<uintptr_t>(salida.data()) + base + largo) & ~(PAGINA - 1);
    if (fin > ini) ::madvise(reinterpret_cast<void*>(ini), fin - ini, MADV_HUGEPAGE);
  }
  salida.resize(base + largo);
  char* d = salida.data() + base;
  const uint8_t* s = bytes.data();
  size_t i = 0;
  // Twelve input bytes per step: four independent 3-byte groups.
  for (; i + 12 <= n; i += 12, d += 16) {
    for (int g = 0; g < 4; ++g) {
      const uint8_t* p = s + i + 3 * g;
      uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      poner_par(d + 4 * g, v >> 12);
      poner_par(d + 4 * g + 2, v & 0xFFF);
    }
  }
  for (; i + 3 <= n; i += 3, d += 4) {
    uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8) | s[i + 2];
    poner_par(d, v >> 12);
    poner_par(d + 2, v & 0xFFF);
  }
  if (n - i == 1) {
    uint32_t v = uint32_t{s[i]} << 16;
    d[0] = ALFABETO[v >> 18];
    d[1] = ALFABETO[(v >> 12) & 63];
    d[2] = '=';
    d[3] = '=';
  } else if (n - i == 2) {
    uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8);
    d[0] = ALFABETO[v >> 18];
    d[1] = ALFABETO[(v >> 12) & 63];
    d[2] = ALFABETO[(v >> 6) & 63];
    d[3] = '=';
  }
}

std::string codificar_base64(std::span<const uint8_t> bytes) {
  std::string s;
  anadir_base64(s, bytes);
  return s;
}

}  // namespace nucleo
