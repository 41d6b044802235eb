#pragma once
// The catalogue of the framework's permissions, and resolving a capability into
// the grant table.

#include <string>
#include <vector>

#include "armadel/permisos.hpp"

namespace armadel {

struct Capacidad {
  std::string identificador;
  std::vector<std::string> ventanas;  // window-label patterns
  std::vector<std::string> permisos;  // permission or set names, "area:name"
  ContextoEjecucion contexto = ContextoEjecucion::local;
};

// Expands every named set into its permissions and every permission into its
// commands; each command key gets one grant with the capability's windows and
// context (deny- permissions go to the denial table). An unknown name throws, so
// the context cannot be built.
TablaPermisos resolver(const Capacidad& capacidad);

}  // namespace armadel
