#pragma once
// Large buffers filled front to back right after they are made. Each first
// touch of a 4 KiB page costs a fault, and where faults are dear (a virtual
// machine) that is most of the time of filling 100 MB; huge pages cut it to a
// tenth. The request is advice only: where the kernel gives none, nothing changes.

#include <cstddef>
#include <new>
#include <string>

namespace base {

// Asks for huge pages on the 2 MiB-aligned interior of [p, p + bytes).
void pedir_paginas_grandes(const void* p, std::size_t bytes);

// s.reserve(n); a new buffer of at least 8 MiB gets huge pages. Call it
// before filling s.
void reservar(std::string& s, std::size_t n);

// A zero-filled block of `bytes`. From BLOQUE_GRANDE up it is mapped on its
// own, 2 MiB-aligned and in whole huge pages, so that even a block of one or
// two megabytes is faulted in once and given back at once; smaller ones come
// from the heap. Throws std::bad_alloc when there is no memory.
inline constexpr std::size_t BLOQUE_GRANDE = std::size_t{1} << 20;
void* pedir_bloque(std::size_t bytes);
// Gives back a block from pedir_bloque, with the same size.
void soltar_bloque(void* p, std::size_t bytes) noexcept;

// For containers that grow into large buffers filled as they grow.
template <class T>
struct AlocadorGrande {
  using value_type = T;
  AlocadorGrande() = default;
  template <class U>
  AlocadorGrande(const AlocadorGrande<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(pedir_bloque(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { soltar_bloque(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const AlocadorGrande<U>&) const {
    return true;
  }
};

}  // namespace base
