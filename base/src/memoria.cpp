#include "base/memoria.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace base {

void pedir_paginas_grandes(const void* p, std::size_t bytes) {
  constexpr std::uintptr_t PAGINA = std::uintptr_t{2} << 20;
  const auto ini = (reinterpret_cast<std::uintptr_t>(p) + PAGINA - 1) & ~(PAGINA - 1);
  const auto fin = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(PAGINA - 1);
  if (fin > ini) ::madvise(reinterpret_cast<void*>(ini), fin - ini, MADV_HUGEPAGE);
}

void reservar(std::string& s, std::size_t n) {
  constexpr std::size_t GRANDE = std::size_t{8} << 20;
  if (n <= s.capacity()) return;
  s.reserve(n);
  if (n >= GRANDE) pedir_paginas_grandes(s.data(), s.capacity());
}

}  // namespace base
