#pragma once
// The registry of the loopback listeners of a pending sign-in.

#include <cstdint>
#include <map>
#include <mutex>

#include "base/descriptor.hpp"
#include "base/resultado.hpp"

namespace zurvo {

inline constexpr const char* ACCESO_INUTILIZABLE = "el estado del acceso quedó inutilizable";

// Listening sockets by port, at most one at a time. Whoever takes a socket out
// owns it.
class EscuchasDeAcceso {
 public:
  EscuchasDeAcceso() = default;
  EscuchasDeAcceso(const EscuchasDeAcceso&) = delete;
  EscuchasDeAcceso& operator=(const EscuchasDeAcceso&) = delete;

  // Closes every listener held, then holds `socket` for `puerto`. When the
  // registry is unusable, closes `socket` and answers ACCESO_INUTILIZABLE.
  base::Resultado<void> registrar(uint16_t puerto, base::Descriptor socket);
  // Takes the listener of `puerto` out: an empty descriptor when there is none.
  base::Resultado<base::Descriptor> tomar(uint16_t puerto);

  // Tests reach the state a failed holder leaves behind through it.
  friend struct EstadoDePrueba;

 private:
  std::mutex m_;
  bool inutilizable_ = false;
  std::map<uint16_t, base::Descriptor> escuchas_;
};

// The process-wide registry, created empty on first use.
EscuchasDeAcceso& escuchas_de_acceso();

}  // namespace zurvo
