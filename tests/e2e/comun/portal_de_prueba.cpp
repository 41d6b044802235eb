#include "portal_de_prueba.hpp"

#include <cstdio>
#include <cstdlib>

namespace pruebas {

// Connects to the session bus and registers the first interface of the introspection XML at
// RUTA_PORTAL with the given vtable. It then claims the portals' bus name. The acquired callback
// prints "listo" and the lost callback exits the process.
GDBusConnection* publicar_portal(const char* programa, const char* introspeccion, const GDBusInterfaceVTable& tabla) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "%s: %s\n", programa, error->message);
    g_error_free(error);
    return nullptr;
  }
  // Kept for the life of the process: the registration refers to it.
  GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(introspeccion, nullptr);
  g_dbus_connection_register_object(bus, RUTA_PORTAL, nodo->interfaces[0], &tabla, nullptr, nullptr, nullptr);
  // With DO_NOT_QUEUE, a name already held elsewhere is not waited for. The lost handler runs at
  // once and exits with status 1.
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const char*, gpointer) {
        std::printf("listo\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char*, gpointer p) {
        std::fprintf(stderr, "%s: the name is taken\n", static_cast<const char*>(p));
        std::exit(1);
      },
      const_cast<char*>(programa), nullptr);
  return bus;
}

}  // namespace pruebas
