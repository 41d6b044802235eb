/*
 * Storage of the open-addressing set of distinct values. Slot tables come zeroed from
 * base::pedir_bloque, and a slot whose tag is 0 is empty. Values up to CORTO bytes live in the
 * slot; longer ones point outside, into the set's own text store when copying is asked. Insertion
 * fills the free slot a prior search found, and the table doubles once more than four fifths full,
 * rehashing every value.
 */
#include <cstring>
#include <new>

#include "base/memoria.hpp"
#include "csv_interno.hpp"

namespace nucleo::interno {

// Frees with the byte count recorded at allocation.
void LiberarRanuras::operator()(RanuraDistinto* r) const { base::soltar_bloque(r, bytes); }

std::unique_ptr<ConjuntoDistintos::Ranura[], ConjuntoDistintos::Liberar> ConjuntoDistintos::reservar(size_t n) {
  const size_t bytes = n * sizeof(Ranura);
  // Zero-filled, and a large table in huge pages: its probes are random.
  void* p = base::pedir_bloque(bytes);
  return std::unique_ptr<Ranura[], Liberar>(static_cast<Ranura*>(p), Liberar{bytes});
}

void ConjuntoDistintos::insertar_en(const Busqueda& b, std::string_view v, uint64_t h, std::optional<double> numero,
                                    bool copiar) {
  uint64_t i = b.libre;
  // A set with no table gets one of 8 slots, and the value's slot is taken from its hash in that
  // new table.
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
    // Without copying, the slot points at the caller's bytes, which must outlive the set.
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
  // An empty set may have no table at all, so there is nothing to clear.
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
    // Each value is rehashed under the new mask and placed by linear probing; the values are
    // already distinct, so no compare is needed.
    uint64_t i = hash_texto(r.valor()) & m;
    while (nuevas[i].etiqueta != 0) i = (i + 1) & m;
    nuevas[i] = r;
  }
  ranuras_ = std::move(nuevas);
  capacidad_ = nueva;
  mascara_ = m;
}

}  // namespace nucleo::interno
