// A file chooser portal on the session bus that answers every save dialog
// with one path, as a user who picks it would.
//
//   selector_falso PATH
//
// Prints "listo" once it owns its name, and "guardar" each time a save dialog
// was answered. Ends when its standard input closes.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "portal_de_prueba.hpp"

namespace {

constexpr const char* INTERFAZ_PETICION = "org.freedesktop.portal.Request";

std::string destino;
GMainLoop* bucle = nullptr;

const char* INTROSPECCION = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// The request's object path, as a portal makes it from the caller and its token.
std::string ruta_de_peticion(const char* remitente, GVariant* opciones) {
  const char* ficha = "ficha";
  g_variant_lookup(opciones, "handle_token", "&s", &ficha);
  std::string quien = remitente[0] == ':' ? remitente + 1 : remitente;
  for (char& c : quien) {
    if (c == '.') c = '_';
  }
  return std::string(pruebas::RUTA_PORTAL) + "/request/" + quien + "/" + ficha;
}

void al_llamar(GDBusConnection* bus, const char* remitente, const char*, const char*, const char* metodo,
               GVariant* parametros, GDBusMethodInvocation* llamada, gpointer) {
  GVariant* opciones = g_variant_get_child_value(parametros, 2);
  std::string peticion = ruta_de_peticion(remitente, opciones);
  g_variant_unref(opciones);
  g_dbus_method_invocation_return_value(llamada, g_variant_new("(o)", peticion.c_str()));
  // Only saves are answered; an open is cancelled.
  const bool guardar = std::strcmp(metodo, "SaveFile") == 0;
  GVariantBuilder resultados;
  g_variant_builder_init(&resultados, G_VARIANT_TYPE("a{sv}"));
  if (guardar) {
    char* uri = g_filename_to_uri(destino.c_str(), nullptr, nullptr);
    const char* uris[] = {uri, nullptr};
    g_variant_builder_add(&resultados, "{sv}", "uris", g_variant_new_strv(uris, 1));
    g_free(uri);
  }
  g_dbus_connection_emit_signal(bus, remitente, peticion.c_str(), INTERFAZ_PETICION, "Response",
                                g_variant_new("(u@a{sv})", guardar ? 0u : 1u, g_variant_builder_end(&resultados)),
                                nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  if (guardar) {
    std::printf("guardar\n");
    std::fflush(stdout);
  }
}

GVariant* al_leer_propiedad(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
  return g_variant_new_uint32(3);
}

gboolean al_cerrar_entrada(gint, GIOCondition, gpointer) {
  g_main_loop_quit(bucle);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: selector_falso RUTA\n");
    return 2;
  }
  destino = argv[1];
  GDBusInterfaceVTable tabla{al_llamar, al_leer_propiedad, nullptr, {}};
  GDBusConnection* bus = pruebas::publicar_portal("selector_falso", INTROSPECCION, tabla);
  if (!bus) return 1;
  bucle = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_HUP | G_IO_IN), al_cerrar_entrada, nullptr);
  g_main_loop_run(bucle);
  g_object_unref(bus);
  return 0;
}
