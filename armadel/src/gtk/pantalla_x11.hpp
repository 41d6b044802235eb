#pragma once
// What X11 tells a client and Wayland does not: where a window is on the
// screen, where the pointer is, which monitor is the primary one. Kept apart
// because Xlib's macros clash with ordinary C++ names.

#include <gtk/gtk.h>

#include <optional>

#include "armadel/aplicacion.hpp"

namespace armadel::x11 {

// The surface's top-left corner in screen pixels; nullopt off X11.
std::optional<Posicion> origen_en_pantalla(GdkSurface* superficie);
// The pointer in screen pixels; nullopt off X11.
std::optional<Posicion> puntero(GdkDisplay* pantalla);
// nullptr off X11 or when the server names none.
GdkMonitor* monitor_primario(GdkDisplay* pantalla);

}  // namespace armadel::x11
