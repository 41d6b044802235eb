#pragma once
// Process start and application assembly.

#include "armadel/aplicacion.hpp"
#include "armadel/recursos.hpp"

namespace zurvo {

// Before anything else: a write to a closed pipe becomes an ordinary error,
// SIGTERM, SIGINT and SIGHUP end the run as closing the window does, and a
// closed standard stream is reopened on the null device.
void preparar_proceso();

// Registers the facilities, the managed state and the two handlers, then builds
// the context once on its own thread with an 8 MiB stack. Throws when the
// context cannot be built.
void montar_aplicacion(armadel::Aplicacion& app, const armadel::ConjuntoRecursos& recursos);

inline constexpr std::size_t PILA_CONTEXTO = 8'388'608;

}  // namespace zurvo
