/*
 * Hands out memory with huge-page hints: blocks under BLOQUE_GRANDE come zeroed from calloc,
 * larger ones are anonymous mappings placed on a 2 MiB boundary and advised as huge pages.
 * soltar_bloque must get the same byte count that pedir_bloque got, since that count alone picks
 * free or munmap and the unmapped length. reservar grows a string and advises its buffer once the
 * request is large.
 */
#include "base/memoria.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace base {

namespace {

// 2 << 20 = 2097152 bytes; a power of two, so the masks below round correctly.
constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;

// x rounded up to a whole number of huge pages.
std::uintptr_t hasta_pagina_grande(std::uintptr_t x) { return (x + PAGINA_GRANDE - 1) & ~(PAGINA_GRANDE - 1); }

}  // namespace

// Only huge pages lying wholly inside the range are advised: the start rounds up and the end
// rounds down, so p = 1 MiB with 4 MiB gives just 2..4 MiB, and a range spanning no whole page is
// left alone.
void pedir_paginas_grandes(const void* p, std::size_t bytes) {
  const auto ini = hasta_pagina_grande(reinterpret_cast<std::uintptr_t>(p));
  const auto fin = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(PAGINA_GRANDE - 1);
  if (fin > ini) ::madvise(reinterpret_cast<void*>(ini), fin - ini, MADV_HUGEPAGE);
}

void reservar(std::string& s, std::size_t n) {
  constexpr std::size_t GRANDE = std::size_t{8} << 20;
  // A string with enough capacity is not advised again.
  if (n <= s.capacity()) return;
  s.reserve(n);
  // Advises the capacity actually granted, which may exceed n.
  if (n >= GRANDE) pedir_paginas_grandes(s.data(), s.capacity());
}

void* pedir_bloque(std::size_t bytes) {
  if (bytes < BLOQUE_GRANDE) {
    // A zero-byte request still asks for one byte, so calloc is never called with zero.
    void* p = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Keeps the round-up and the extra page from wrapping size_t.
  if (bytes > static_cast<std::size_t>(-1) - 2 * PAGINA_GRANDE) throw std::bad_alloc();
  // Mapped one huge page longer than needed, then cut to the aligned part.
  const std::size_t largo = hasta_pagina_grande(bytes);
  // One spare huge page guarantees an aligned start followed by largo bytes.
  void* m = ::mmap(nullptr, largo + PAGINA_GRANDE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto ini = reinterpret_cast<std::uintptr_t>(m);
  const auto alineado = hasta_pagina_grande(ini);
  if (alineado > ini) ::munmap(m, alineado - ini);
  // Head plus tail trimmed is exactly one huge page: m 0.5 MiB past a boundary drops 1.5 MiB in
  // front and 0.5 MiB behind; an already aligned m drops a whole page behind.
  const std::size_t cola = ini + PAGINA_GRANDE - alineado;
  if (cola > 0) ::munmap(reinterpret_cast<void*>(alineado + largo), cola);
  ::madvise(reinterpret_cast<void*>(alineado), largo, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(alineado);
}

void soltar_bloque(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < BLOQUE_GRANDE)
    std::free(p);
  else
    ::munmap(p, hasta_pagina_grande(bytes));
}

}  // namespace base
