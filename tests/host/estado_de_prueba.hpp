#pragma once
// Puts the two process-wide registries in the state a holder that failed
// midway leaves behind, which no call of theirs can reach on purpose.

#include <mutex>

#include "autorizadas.hpp"
#include "escuchas_de_acceso.hpp"

namespace zurvo {

struct EstadoDePrueba {
  static void inutilizar(Autorizadas& a) {
    std::lock_guard l(a.m_);
    a.inutilizable_ = true;
  }
  static void inutilizar(EscuchasDeAcceso& e) {
    std::lock_guard l(e.m_);
    e.inutilizable_ = true;
  }
};

}  // namespace zurvo
