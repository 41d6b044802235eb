#pragma once
// A desktop portal of a test's own on the session bus.

#include <gio/gio.h>

namespace pruebas {

inline constexpr const char* RUTA_PORTAL = "/org/freedesktop/portal/desktop";

// Serves the one interface that `introspeccion` describes with `tabla`, at the
// portals' object path, and takes the portals' bus name. Prints "listo" on
// standard output once the name is its own, and ends the process when it is
// taken. The connection, or nullptr with the error on standard error.
GDBusConnection* publicar_portal(const char* programa, const char* introspeccion, const GDBusInterfaceVTable& tabla);

}  // namespace pruebas
