#pragma once
// The window's default icon: 32 × 32 RGBA pixels made at build time from icons/32x32.png.

#include "armadel/contexto.hpp"

namespace zurvo {

armadel::Icono icono_de_ventana();

}  // namespace zurvo
