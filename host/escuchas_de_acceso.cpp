/*
 * Keeps at most one loopback listener, keyed by port, under one mutex: registering replaces
 * whatever was held, and taking hands the descriptor out and erases it.
 */
#include "escuchas_de_acceso.hpp"

#include <exception>
#include <utility>

namespace zurvo {

base::Resultado<void> EscuchasDeAcceso::registrar(uint16_t puerto, base::Descriptor socket) {
  std::lock_guard l(m_);
  if (inutilizable_) return base::Resultado<void>::fallo(std::string(ACCESO_INUTILIZABLE));
  try {
    // Clearing first closes any earlier listener, so only the newest is held.
    escuchas_.clear();
    escuchas_.emplace(puerto, std::move(socket));
  } catch (const std::exception&) {
    // A failure while holding the lock leaves the registry unusable for the rest of the run.
    inutilizable_ = true;
    throw;
  }
  return {};
}

base::Resultado<base::Descriptor> EscuchasDeAcceso::tomar(uint16_t puerto) {
  std::lock_guard l(m_);
  if (inutilizable_) return base::Resultado<base::Descriptor>::fallo(ACCESO_INUTILIZABLE);
  auto it = escuchas_.find(puerto);
  // A missing port is not a failure: it yields an empty descriptor.
  if (it == escuchas_.end()) return base::Descriptor();
  base::Descriptor fd = std::move(it->second);
  escuchas_.erase(it);
  return fd;
}

EscuchasDeAcceso& escuchas_de_acceso() {
  static EscuchasDeAcceso escuchas;
  return escuchas;
}

}  // namespace zurvo
