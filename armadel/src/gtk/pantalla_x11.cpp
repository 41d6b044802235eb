/*
 * Answers what an X server knows about screen positions by going through GDK's X11 backend to
 * Xlib. When GTK is built without X11, or the display belongs to another backend, each function
 * returns nothing (nullopt or nullptr).
 */
#include "pantalla_x11.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace armadel::x11 {

#ifdef GDK_WINDOWING_X11

std::optional<Posicion> origen_en_pantalla(GdkSurface* superficie) {
  GdkDisplay* d = gdk_surface_get_display(superficie);
  // A surface on a non-X11 display has no X window to translate, so it gets nullopt.
  if (!GDK_IS_X11_DISPLAY(d)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(d);
  ::Window hijo;
  int px = 0, py = 0;
  // Translating the window's own (0,0) into root-window coordinates gives its top-left corner in
  // screen pixels; the child window it reports is not used.
  if (!XTranslateCoordinates(x, gdk_x11_surface_get_xid(superficie), DefaultRootWindow(x), 0, 0, &px, &py, &hijo)) {
    return std::nullopt;
  }
  return Posicion{px, py};
}

std::optional<Posicion> puntero(GdkDisplay* d) {
  if (!d || !GDK_IS_X11_DISPLAY(d)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(d);
  ::Window raiz, hijo;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mascara = 0;
  // Only the root-relative coordinates are kept; the window-relative ones and the button mask are
  // ignored.
  if (!XQueryPointer(x, DefaultRootWindow(x), &raiz, &hijo, &rx, &ry, &wx, &wy, &mascara)) return std::nullopt;
  return Posicion{rx, ry};
}

GdkMonitor* monitor_primario(GdkDisplay* d) {
  if (!d || !GDK_IS_X11_DISPLAY(d)) return nullptr;
  return gdk_x11_display_get_primary_monitor(d);
}

#else

std::optional<Posicion> origen_en_pantalla(GdkSurface*) { return std::nullopt; }
std::optional<Posicion> puntero(GdkDisplay*) { return std::nullopt; }
GdkMonitor* monitor_primario(GdkDisplay*) { return nullptr; }

#endif

}  // namespace armadel::x11
