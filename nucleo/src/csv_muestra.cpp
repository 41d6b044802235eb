/*
 * Keeps many short strings with few allocations. AlmacenTextos hands out 8-aligned pieces of
 * growing blocks, which are freed only by vaciar and the destructor. ValoresMuestra stores values
 * as runs, each a byte area with 16-bit cumulative ends, and finds a value by a binary search on
 * each run's first index. Values arrive in three ways: by push_back into a store the list owns, by
 * an Escritor that fills and trims runs in a caller's store, or by anadir with precomputed 64-bit
 * ends. usar keeps every store that a run points into alive.
 */
#include "csv_muestra.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "base/memoria.hpp"

namespace nucleo {

AlmacenTextos::~AlmacenTextos() {
  for (auto [p, n] : bloques_) base::soltar_bloque(p, n);
}

char* AlmacenTextos::reservar(size_t n) {
  // Rounding keeps every later piece 8-aligned, so a request of 13 takes 16; whatever the old
  // block still had is abandoned when n does not fit.
  n = (n + 7) & ~size_t{7};
  if (n > resto_) {
    const size_t tam = std::max(n, siguiente_);
    char* p = static_cast<char*>(base::pedir_bloque(tam));
    bloques_.emplace_back(p, tam);
    libre_ = p;
    resto_ = tam;
    // A block of one huge page or more takes whole huge pages: none of 1 MiB.
    siguiente_ = siguiente_ * 2 >= base::BLOQUE_GRANDE ? BLOQUE : siguiente_ * 2;
  }
  char* p = libre_;
  libre_ += n;
  resto_ -= n;
  return p;
}

void AlmacenTextos::vaciar() {
  if (bloques_.empty()) return;
  // Blocks before the last are freed and the last is reused from its start; siguiente_ keeps its
  // grown size.
  for (size_t i = 0; i + 1 < bloques_.size(); ++i) base::soltar_bloque(bloques_[i].first, bloques_[i].second);
  bloques_.erase(bloques_.begin(), bloques_.end() - 1);
  libre_ = bloques_[0].first;
  resto_ = bloques_[0].second;
}

std::pair<char*, size_t> AlmacenTextos::reservar_hasta(size_t minimo, size_t maximo) {
  // With 1000 bytes left and minimo 512, the run takes min(1000, maximo) in place; with 300 left,
  // the larger request makes reservar open a new block.
  const size_t n = resto_ >= minimo ? std::min(resto_, maximo) : std::max(minimo, std::min(maximo, siguiente_));
  return {reservar(n), n};
}

void AlmacenTextos::recortar(char* p, size_t usados) {
  // p must be the latest request: with 1000 bytes reserved and 37 used, 40 stay and 960 go back.
  char* fin = p + ((usados + 7) & ~size_t{7});
  resto_ += static_cast<size_t>(libre_ - fin);
  libre_ = fin;
}

ValoresMuestra::Escritor::Escritor(ValoresMuestra& valores, const std::shared_ptr<AlmacenTextos>& almacen)
    : v_(valores), almacen_(*almacen) {
  v_.usar(almacen);
  // A push_back after these values starts a run of its own.
  v_.abierto_.valores = 0;
}

void ValoresMuestra::Escritor::cerrar() {
  if (!bytes_) return;
  // The room the run did not use goes back, and its ends follow its bytes.
  almacen_.recortar(bytes_, largo_);
  auto* fines = reinterpret_cast<uint16_t*>(almacen_.reservar(n_ * sizeof(uint16_t)));
  std::memcpy(fines, fines_, n_ * sizeof(uint16_t));
  v_.tramos_.push_back({v_.n_, bytes_, fines, n_, largo_});
  v_.n_ += n_;
  v_.bytes_ += largo_;
  bytes_ = nullptr;
  largo_ = 0;
  cabe_ = 0;
  n_ = 0;
}

void ValoresMuestra::Escritor::anadir(std::string_view v) {
  // Closing before anything else keeps runs in value order, also when v then goes alone into a run
  // of its own.
  if (bytes_ && (n_ == VALORES || largo_ + v.size() > cabe_)) cerrar();
  if (v.size() > TRAMO_MAX) {
    char* p = almacen_.reservar(v.size());
    std::memcpy(p, v.data(), v.size());
    v_.tramos_.push_back({v_.n_, p, nullptr, 1, v.size()});
    ++v_.n_;
    v_.bytes_ += v.size();
    return;
  }
  if (!bytes_) std::tie(bytes_, cabe_) = almacen_.reservar_hasta(std::max<size_t>(v.size(), 512), TRAMO_MAX);
  // An empty value may have no data at all.
  if (!v.empty()) std::memcpy(bytes_ + largo_, v.data(), v.size());
  largo_ += v.size();
  fines_[n_++] = static_cast<uint16_t>(largo_);
}

std::string_view ValoresMuestra::operator[](size_t i) const {
  // Runs rise by first index, so with runs at 0, 100 and 250, i = 120 lands on the second run at
  // local index 20; i must be below the count.
  auto t = std::upper_bound(tramos_.begin(), tramos_.end(), i, [](size_t i, const Tramo& t) { return i < t.primero; });
  --t;
  return (*t)[i - t->primero];
}

void ValoresMuestra::usar(const std::shared_ptr<AlmacenTextos>& almacen) {
  if (almacenes_.empty() || almacenes_.back() != almacen) almacenes_.push_back(almacen);
}

void ValoresMuestra::push_back(std::string_view v) {
  Abierto& a = abierto_;
  // a.valores and a.resto are the slots and bytes left in the run that push_back writes into,
  // tramos_.back().
  if (a.valores == 0 || a.resto < v.size()) {
    if (!a.almacen) {
      a.almacen = std::make_shared<AlmacenTextos>();
      usar(a.almacen);
    }
    if (v.size() > TRAMO_MAX) {
      char* p = a.almacen->reservar(v.size());
      std::memcpy(p, v.data(), v.size());
      tramos_.push_back({n_, p, nullptr, 1, v.size()});
      a.valores = 0;
      ++n_;
      bytes_ += v.size();
      return;
    }
    // Room grows with the values so far, so that a long list has few runs.
    const uint64_t valores = std::clamp<uint64_t>(n_, 16, 4096);
    // After 1000 values a run gets 1000 slots and 16000 bytes before clamping to the size of v and
    // to TRAMO_MAX; v is within TRAMO_MAX here, as std::clamp needs.
    const uint64_t bytes = std::clamp<uint64_t>(valores * 16, v.size(), TRAMO_MAX);
    char* p = a.almacen->reservar(valores * sizeof(uint16_t) + bytes);
    a.fines = reinterpret_cast<uint16_t*>(p);
    a.bytes = p + valores * sizeof(uint16_t);
    a.valores = static_cast<uint32_t>(valores);
    a.resto = bytes;
    tramos_.push_back({n_, a.bytes, a.fines, 0, 0});
  }
  Tramo& t = tramos_.back();
  if (!v.empty()) std::memcpy(a.bytes + t.largo, v.data(), v.size());
  t.largo += v.size();
  a.fines[t.n++] = static_cast<uint16_t>(t.largo);
  --a.valores;
  a.resto -= v.size();
  ++n_;
  bytes_ += v.size();
}

void ValoresMuestra::anadir(const std::shared_ptr<AlmacenTextos>& almacen, std::string_view bytes,
                            std::span<const uint64_t> fines) {
  if (fines.empty()) return;
  usar(almacen);
  // The next push_back starts a run after these values.
  abierto_.valores = 0;
  size_t i = 0;
  uint64_t desde = 0;
  while (i < fines.size()) {
    // As many values as fit in one run; one at least.
    size_t k = i + 1;
    while (k < fines.size() && fines[k] - desde <= TRAMO_MAX) ++k;
    const uint64_t largo = fines[k - 1] - desde;
    const uint32_t n = static_cast<uint32_t>(k - i);
    if (largo > TRAMO_MAX) {
      char* p = almacen->reservar(largo);
      std::memcpy(p, bytes.data() + desde, largo);
      tramos_.push_back({n_, p, nullptr, 1, largo});
    } else {
      char* p = almacen->reservar(n * sizeof(uint16_t) + largo);
      auto* f = reinterpret_cast<uint16_t*>(p);
      // Ends are rebased to the run's start to fit in 16 bits: after a run ending at 9, a value
      // ending at 12 is stored as 3.
      for (size_t m = i; m < k; ++m) f[m - i] = static_cast<uint16_t>(fines[m] - desde);
      char* b = p + n * sizeof(uint16_t);
      std::memcpy(b, bytes.data() + desde, largo);
      tramos_.push_back({n_, b, f, n, largo});
    }
    n_ += n;
    bytes_ += largo;
    desde = fines[k - 1];
    i = k;
  }
}

}  // namespace nucleo
