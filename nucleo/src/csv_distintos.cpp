#include <cstring>

#include "csv_interno.hpp"

namespace nucleo::interno {

namespace {

inline uint64_t mezclar(uint64_t a, uint64_t b) {
  unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

inline uint64_t cargar64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint64_t cargar_corto(const char* p, size_t n) {  // n in 1..7
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

constexpr uint64_t K0 = 0xa0761d6478bd642full;
constexpr uint64_t K1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t K2 = 0x8ebc6af09c88c6e3ull;

}  // namespace

// A multiply-fold hash over 16-byte steps; values are usually short.
uint64_t hash_texto(std::string_view v) {
  const char* p = v.data();
  size_t n = v.size();
  uint64_t h = K0 ^ (n * K1);
  while (n >= 16) {
    h = mezclar(cargar64(p) ^ K1, cargar64(p + 8) ^ h);
    p += 16;
    n -= 16;
  }
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = cargar64(p);
    b = cargar64(p + n - 8);
  } else if (n > 0) {
    a = cargar_corto(p, n);
  }
  return mezclar(a ^ K2 ^ h, b ^ K1) ^ h;
}

ConjuntoDistintos::ConjuntoDistintos() : ranuras_(64, 0), mascara_(63) {}

bool ConjuntoDistintos::insertar(std::string_view v) {
  uint64_t h = hash_texto(v);
  uint64_t etiqueta = h & 0xFFFFFFFF00000000ull;
  uint64_t i = h & mascara_;
  for (;;) {
    uint64_t r = ranuras_[i];
    if (r == 0) break;
    if ((r & 0xFFFFFFFF00000000ull) == etiqueta) {
      const Entrada& e = entradas_[(r & 0xFFFFFFFFull) - 1];
      if (e.largo == v.size() && std::memcmp(texto_.data() + e.inicio, v.data(), v.size()) == 0) return true;
    }
    i = (i + 1) & mascara_;
  }
  if (lleno()) return false;
  Entrada e{texto_.size(), v.size()};
  texto_.insert(texto_.end(), v.begin(), v.end());
  entradas_.push_back(e);
  ranuras_[i] = etiqueta | entradas_.size();
  if (entradas_.size() * 2 > ranuras_.size()) crecer();
  return true;
}

void ConjuntoDistintos::crecer() {
  std::vector<uint64_t> nuevas(ranuras_.size() * 2, 0);
  uint64_t m = nuevas.size() - 1;
  for (size_t idx = 0; idx < entradas_.size(); ++idx) {
    const Entrada& e = entradas_[idx];
    uint64_t h = hash_texto(std::string_view(texto_.data() + e.inicio, e.largo));
    uint64_t i = h & m;
    while (nuevas[i] != 0) i = (i + 1) & m;
    nuevas[i] = (h & 0xFFFFFFFF00000000ull) | (idx + 1);
  }
  ranuras_.swap(nuevas);
  mascara_ = m;
}

}  // namespace nucleo::interno
