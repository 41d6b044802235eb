#include <cstring>
#include <new>

#include "base/memoria.hpp"
#include "csv_interno.hpp"

namespace nucleo::interno {

namespace {

inline uint64_t mezclar(uint64_t a, uint64_t b) {
  unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

inline uint64_t cargar32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Equality of n bytes (n <= 16) with overlapping fixed-size loads.
inline bool iguales_cortos(const char* a, const char* b, size_t n) {
  if (n >= 8) return ((cargar64(a) ^ cargar64(b)) | (cargar64(a + n - 8) ^ cargar64(b + n - 8))) == 0;
  if (n >= 4) return ((cargar32(a) ^ cargar32(b)) | (cargar32(a + n - 4) ^ cargar32(b + n - 4))) == 0;
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

constexpr uint64_t K0 = 0xa0761d6478bd642full;
constexpr uint64_t K1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t K2 = 0x8ebc6af09c88c6e3ull;

}  // namespace

// A multiply-fold hash. Short values, the common case, are read with two
// overlapping loads instead of a byte loop or a variable-length copy.
uint64_t hash_texto(std::string_view v) {
  const char* p = v.data();
  size_t n = v.size();
  uint64_t h = K0 ^ (n * K1);
  while (n > 16) {
    h = mezclar(cargar64(p) ^ K1, cargar64(p + 8) ^ h);
    p += 16;
    n -= 16;
  }
  uint64_t a, b;
  if (n >= 8) {
    a = cargar64(p);
    b = cargar64(p + n - 8);
  } else if (n >= 4) {
    a = cargar32(p);
    b = cargar32(p + n - 4);
  } else if (n > 0) {
    a = (uint64_t{static_cast<uint8_t>(p[0])} << 16) | (uint64_t{static_cast<uint8_t>(p[n >> 1])} << 8) |
        static_cast<uint8_t>(p[n - 1]);
    b = 0;
  } else {
    a = b = 0;
  }
  return mezclar(a ^ K2 ^ h, b ^ K1) ^ h;
}

void LiberarRanuras::operator()(RanuraDistinto* r) const { base::soltar_bloque(r, bytes); }

std::unique_ptr<ConjuntoDistintos::Ranura[], ConjuntoDistintos::Liberar> ConjuntoDistintos::reservar(size_t n) {
  const size_t bytes = n * sizeof(Ranura);
  // Zero-filled, and a large table in huge pages: its probes are random.
  void* p = base::pedir_bloque(bytes);
  return std::unique_ptr<Ranura[], Liberar>(static_cast<Ranura*>(p), Liberar{bytes});
}

inline bool ConjuntoDistintos::igual(const Ranura& r, std::string_view v) const {
  if (v.size() <= CORTO) return (r.largo_y_marca & ~Ranura::NUMERICO) == v.size() && iguales_cortos(r.corto, v.data(), v.size());
  return (r.largo_y_marca & ~Ranura::NUMERICO) == Ranura::FUERA && r.fuera.largo == v.size() &&
         std::memcmp(r.fuera.datos, v.data(), v.size()) == 0;
}

inline uint32_t etiqueta_de(uint64_t h) { return static_cast<uint32_t>(h >> 32) | 1; }

ConjuntoDistintos::Busqueda ConjuntoDistintos::buscar(std::string_view v, uint64_t h) const {
  if (!ranuras_) return {nullptr, 0};
  const uint32_t etiqueta = etiqueta_de(h);
  uint64_t i = h & mascara_;
  for (;;) {
    const Ranura& r = ranuras_[i];
    if (r.etiqueta == 0) return {nullptr, i};
    if (r.etiqueta == etiqueta && igual(r, v)) return {&r, i};
    i = (i + 1) & mascara_;
  }
}

void ConjuntoDistintos::insertar_en(const Busqueda& b, std::string_view v, uint64_t h, std::optional<double> numero,
                                    bool copiar) {
  uint64_t i = b.libre;
  if (!ranuras_) {
    capacidad_ = 8;
    mascara_ = capacidad_ - 1;
    ranuras_ = reservar(capacidad_);
    i = h & mascara_;
  }
  Ranura& r = ranuras_[i];
  r.etiqueta = etiqueta_de(h);
  const uint32_t marca = numero ? Ranura::NUMERICO : 0;
  r.numero = numero ? *numero : 0.0;
  if (v.size() <= CORTO) {
    r.largo_y_marca = static_cast<uint32_t>(v.size()) | marca;
    std::memcpy(r.corto, v.data(), v.size());
  } else {
    r.largo_y_marca = Ranura::FUERA | marca;
    r.fuera.datos = v.data();
    r.fuera.largo = v.size();
    if (copiar) {
      if (!texto_) texto_ = std::make_unique<AlmacenTextos>();
      char* p = texto_->reservar(v.size());
      std::memcpy(p, v.data(), v.size());
      r.fuera.datos = p;
    }
  }
  ++n_;
  // Load kept at or below 0.8: 200,000 values fit 262,144 slots (8 MiB).
  if (n_ * 5 > capacidad_ * 4) crecer();
}

void ConjuntoDistintos::vaciar() {
  if (n_ == 0) return;
  std::memset(static_cast<void*>(ranuras_.get()), 0, capacidad_ * sizeof(Ranura));
  n_ = 0;
  if (texto_) texto_->vaciar();
}

void ConjuntoDistintos::crecer() {
  const uint64_t nueva = capacidad_ * 2;
  auto nuevas = reservar(nueva);
  const uint64_t m = nueva - 1;
  for (uint64_t k = 0; k < capacidad_; ++k) {
    const Ranura& r = ranuras_[k];
    if (r.etiqueta == 0) continue;
    uint64_t i = hash_texto(r.valor()) & m;
    while (nuevas[i].etiqueta != 0) i = (i + 1) & m;
    nuevas[i] = r;
  }
  ranuras_ = std::move(nuevas);
  capacidad_ = nueva;
  mascara_ = m;
}

}  // namespace nucleo::interno
