#pragma once
// The window's grants: the program's one capability, resolved into the grant table.

#include "armadel/permisos.hpp"

namespace zurvo {

armadel::TablaPermisos resolver_capacidad();

}  // namespace zurvo
