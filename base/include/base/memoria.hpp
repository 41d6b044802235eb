#pragma once
// Large buffers filled front to back right after they are made. Each first
// touch of a 4 KiB page costs a fault, and where faults are dear (a virtual
// machine) that is most of the time of filling 100 MB; huge pages cut it to a
// tenth. The request is advice only: where the kernel gives none, nothing changes.

#include <cstddef>
#include <string>

namespace base {

// Asks for huge pages on the 2 MiB-aligned interior of [p, p + bytes).
void pedir_paginas_grandes(const void* p, std::size_t bytes);

// s.reserve(n); a new buffer of at least 8 MiB gets huge pages. Call it
// before filling s.
void reservar(std::string& s, std::size_t n);

}  // namespace base
