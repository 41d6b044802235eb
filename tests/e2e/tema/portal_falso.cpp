// A settings portal on the session bus that holds one setting, the desktop's
// color scheme, and changes it on request.
//
//   portal_falso [--sin-readone] VALUE
//
// Prints "listo" once it owns its name. Each line read on standard input is a
// new color scheme (0, 1 or 2): the value changes and SettingChanged is sent.
// --sin-readone leaves out ReadOne, as a portal of version 1 does.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "portal_de_prueba.hpp"

namespace {

constexpr const char* ESPACIO = "org.freedesktop.appearance";
constexpr const char* CLAVE = "color-scheme";
constexpr const char* RUTA = pruebas::RUTA_PORTAL;
constexpr const char* INTERFAZ = "org.freedesktop.portal.Settings";

// The current color scheme. It is set from the command line and then from each line on standard
// input, and every read method reports it.
guint32 esquema = 0;
bool con_readone = true;
// Global so that the standard-input handler can emit SettingChanged on it.
GDBusConnection* bus = nullptr;
GMainLoop* bucle = nullptr;

const char* INTROSPECCION = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

void al_llamar(GDBusConnection*, const char*, const char*, const char*, const char* metodo, GVariant* parametros,
               GDBusMethodInvocation* llamada, gpointer) {
  // Ignores the requested namespaces and always answers one namespace holding one key:
  // {"org.freedesktop.appearance": {"color-scheme": esquema}}.
  if (std::strcmp(metodo, "ReadAll") == 0) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_open(&b, G_VARIANT_TYPE("{sa{sv}}"));
    g_variant_builder_add(&b, "s", ESPACIO);
    g_variant_builder_open(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", CLAVE, g_variant_new_uint32(esquema));
    g_variant_builder_close(&b);
    g_variant_builder_close(&b);
    g_dbus_method_invocation_return_value(llamada, g_variant_new("(a{sa{sv}})", &b));
    return;
  }
  // Without ReadOne, the call fails with UnknownMethod, as when a portal lacks the method.
  if (std::strcmp(metodo, "ReadOne") == 0 && !con_readone) {
    g_dbus_method_invocation_return_dbus_error(llamada, "org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne");
    return;
  }
  const char* espacio = nullptr;
  const char* clave = nullptr;
  // Read and ReadOne both arrive here, and both take a (namespace, key) pair.
  g_variant_get(parametros, "(&s&s)", &espacio, &clave);
  // Any other namespace or key fails with NotFound.
  if (std::strcmp(espacio, ESPACIO) != 0 || std::strcmp(clave, CLAVE) != 0) {
    g_dbus_method_invocation_return_dbus_error(llamada, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* valor = g_variant_new_uint32(esquema);
  // Read wraps the value in one more variant than ReadOne.
  if (std::strcmp(metodo, "Read") == 0) valor = g_variant_new_variant(valor);
  // ReadOne answers (v) with a uint32 inside, while Read answers (v) with a variant holding the
  // uint32.
  g_dbus_method_invocation_return_value(llamada, g_variant_new("(v)", valor));
}

GVariant* al_leer_propiedad(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
  // The version property is 2 when ReadOne is served and 1 when it is not.
  return g_variant_new_uint32(con_readone ? 2 : 1);
}

gboolean al_leer_linea(gint fd, GIOCondition, gpointer) {
  // Static so a partial line survives between reads. One read may bring half a line or several
  // lines.
  static std::string pendiente;
  char trozo[256];
  ssize_t n = read(fd, trozo, sizeof trozo);
  // A return of 0 means standard input closed, and that ends the main loop and the process.
  if (n <= 0) {
    g_main_loop_quit(bucle);
    return G_SOURCE_REMOVE;
  }
  pendiente.append(trozo, static_cast<std::size_t>(n));
  // Handles each complete line in turn. For "1\n2", esquema becomes 1 and a signal is sent, while
  // "2" waits for its newline. Text that is not a number parses as 0.
  for (auto fin = pendiente.find('\n'); fin != std::string::npos; fin = pendiente.find('\n')) {
    esquema = static_cast<guint32>(std::strtoul(pendiente.substr(0, fin).c_str(), nullptr, 10));
    pendiente.erase(0, fin + 1);
    g_dbus_connection_emit_signal(bus, nullptr, RUTA, INTERFAZ, "SettingChanged",
                                  g_variant_new("(ssv)", ESPACIO, CLAVE, g_variant_new_uint32(esquema)), nullptr);
    // Flushes so each change is on the bus before the next line is handled.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  // The flag is only recognized as the first argument.
  if (i < argc && std::strcmp(argv[i], "--sin-readone") == 0) {
    con_readone = false;
    ++i;
  }
  if (i >= argc) {
    std::fprintf(stderr, "uso: portal_falso [--sin-readone] VALOR\n");
    return 2;
  }
  esquema = static_cast<guint32>(std::strtoul(argv[i], nullptr, 10));

  GDBusInterfaceVTable tabla{al_llamar, al_leer_propiedad, nullptr, {}};
  bus = pruebas::publicar_portal("portal_falso", INTROSPECCION, tabla);
  if (!bus) return 1;
  bucle = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(0, G_IO_IN, al_leer_linea, nullptr);
  g_main_loop_run(bucle);
  g_object_unref(bus);
  return 0;
}
