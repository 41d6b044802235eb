#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "nucleo/csv.hpp"

namespace nucleo {

// Blocks for stored values, handed out front to back: no allocation per
// value, and nothing moves as they grow. The first blocks are small, so that
// a small file takes little; from BLOQUE_GRANDE on they are in huge pages,
// whose first touch costs a tenth of small pages'. What is left at the end
// of a block when a request does not fit stays unused.
class AlmacenTextos {
 public:
  AlmacenTextos() = default;
  AlmacenTextos(const AlmacenTextos&) = delete;
  AlmacenTextos& operator=(const AlmacenTextos&) = delete;
  ~AlmacenTextos();

  // n bytes, 8-aligned, zero-filled the first time they are handed out.
  // Throws std::bad_alloc.
  char* reservar(size_t n);
  // Hands everything out again, keeping the last (largest) block.
  void vaciar();
  // Between minimo and maximo bytes, as many as the current block still has
  // (a new block when it has fewer than minimo): the room of a run that is
  // then cut to what it used.
  std::pair<char*, size_t> reservar_hasta(size_t minimo, size_t maximo);
  // Keeps only the first `usados` bytes of the last request, which was at p.
  void recortar(char* p, size_t usados);

 private:
  static constexpr size_t PRIMER_BLOQUE = size_t{4} << 10;
  static constexpr size_t BLOQUE = size_t{2} << 20;
  std::vector<std::pair<char*, size_t>> bloques_;
  char* libre_ = nullptr;
  size_t resto_ = 0;
  size_t siguiente_ = PRIMER_BLOQUE;
};

}  // namespace nucleo
