#pragma once
// The window's default icon, made at build time from the application's own
// icons/32x32.png: its 32 × 32 RGBA pixels, and the PNG itself in the
// application's resources under its identifier.

#include "armadel/contexto.hpp"

namespace zurvo {

armadel::Icono icono_de_ventana();

// Makes the application's icons known by name to the window system.
void registrar_iconos();

}  // namespace zurvo
