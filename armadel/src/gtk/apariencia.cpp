#include "apariencia.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "armadel/glib.hpp"

namespace armadel {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* RUTA_PORTAL = "/org/freedesktop/portal/desktop";
constexpr const char* AJUSTES_PORTAL = "org.freedesktop.portal.Settings";
constexpr const char* ESPACIO_APARIENCIA = "org.freedesktop.appearance";
constexpr const char* CLAVE_ESQUEMA = "color-scheme";
// The start-up read waits this long for a portal that is still starting.
constexpr int ESPERA_PORTAL_MS = 1000;

constexpr const char* AJUSTE_NOMBRE = "gtk-theme-name";
constexpr const char* AJUSTE_OSCURO = "gtk-application-prefer-dark-theme";
// GTK and WebKit both take a theme whose name ends so for a dark one.
constexpr std::string_view SUFIJO_OSCURO = "-dark";

bool termina_en_oscuro(std::string_view nombre) {
  return nombre.size() > SUFIJO_OSCURO.size() && nombre.ends_with(SUFIJO_OSCURO);
}

// The portal's color scheme: 1 prefers dark, 2 prefers light, 0 states no
// preference (nothing: the GTK settings decide).
std::optional<bool> oscuro_del_esquema(GVariant* valor) {
  // The older Read method wraps the value in one more variant.
  glib::Variante v(g_variant_ref(valor));
  while (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) v.reset(g_variant_get_variant(v.get()));
  if (!g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  switch (g_variant_get_uint32(v.get())) {
    case 1:
      return true;
    case 2:
      return false;
    default:
      return std::nullopt;
  }
}

}  // namespace

struct AparienciaGtk::Estado {
  Tema forzada = Tema::sistema;
  // GTK_THEME, when it named a theme: "NAME" or "NAME:VARIANT".
  std::optional<std::string> nombre_entorno;
  bool oscuro_entorno = false;
  // The desktop's GTK settings, as they were before this module set any.
  std::string nombre_escritorio;
  bool oscuro_escritorio = false;
  std::optional<bool> oscuro_portal;
  bool oscura = false;

  GtkSettings* ajustes = nullptr;
  glib::Objeto<GdkDisplay> pantalla;
  gulong senal_pantalla = 0;
  glib::Objeto<GDBusConnection> bus;
  guint suscripcion = 0;

  bool oscuro_por_gtk() const {
    if (nombre_entorno) return oscuro_entorno || termina_en_oscuro(*nombre_entorno);
    return oscuro_escritorio || termina_en_oscuro(nombre_escritorio);
  }

  bool oscuro_elegido() const {
    if (forzada != Tema::sistema) return forzada == Tema::oscuro;
    if (oscuro_portal) return *oscuro_portal;
    return oscuro_por_gtk();
  }

  // One switch decides dark for GTK and for the page: the prefer-dark setting;
  // a dark theme name is shown light by its light variant's name.
  void aplicar() {
    oscura = oscuro_elegido();
    if (!ajustes) return;
    std::string nombre = nombre_entorno && !nombre_entorno->empty() ? *nombre_entorno : nombre_escritorio;
    if (!oscura && termina_en_oscuro(nombre)) nombre.resize(nombre.size() - SUFIJO_OSCURO.size());
    glib::Texto actual;
    gboolean preferido = FALSE;
    g_object_get(ajustes, AJUSTE_NOMBRE, base::salida(actual).puntero(), AJUSTE_OSCURO, &preferido, nullptr);
    if (!nombre.empty() && nombre != (actual ? actual.get() : "")) {
      g_object_set(ajustes, AJUSTE_NOMBRE, nombre.c_str(), nullptr);
    }
    if (static_cast<bool>(preferido) != oscura) g_object_set(ajustes, AJUSTE_OSCURO, gboolean(oscura), nullptr);
  }

  // The desktop changed one of its GTK settings (XSETTINGS, or the settings
  // GDK reads on Wayland); what this module set hides it from GtkSettings.
  static void al_cambiar_ajuste(GdkDisplay* d, const char* ajuste, gpointer p) {
    auto* self = static_cast<Estado*>(p);
    GValue v = G_VALUE_INIT;
    if (g_strcmp0(ajuste, AJUSTE_NOMBRE) == 0) {
      g_value_init(&v, G_TYPE_STRING);
      if (gdk_display_get_setting(d, ajuste, &v)) {
        const char* s = g_value_get_string(&v);
        self->nombre_escritorio = s ? s : "";
      }
    } else if (g_strcmp0(ajuste, AJUSTE_OSCURO) == 0) {
      g_value_init(&v, G_TYPE_BOOLEAN);
      if (gdk_display_get_setting(d, ajuste, &v)) self->oscuro_escritorio = g_value_get_boolean(&v);
    } else {
      return;
    }
    g_value_unset(&v);
    self->aplicar();
  }

  static void al_cambiar_portal(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* parametros, gpointer p) {
    auto* self = static_cast<Estado*>(p);
    const char* espacio = nullptr;
    const char* clave = nullptr;
    glib::Variante valor;
    if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(ssv)"))) return;
    g_variant_get(parametros, "(&s&sv)", &espacio, &clave, base::salida(valor).puntero());
    if (g_strcmp0(espacio, ESPACIO_APARIENCIA) != 0 || g_strcmp0(clave, CLAVE_ESQUEMA) != 0) return;
    self->oscuro_portal = oscuro_del_esquema(valor.get());
    self->aplicar();
  }

  glib::Variante leer_portal(const char* metodo, glib::Error& error) {
    return glib::Variante(g_dbus_connection_call_sync(bus.get(), PORTAL, RUTA_PORTAL, AJUSTES_PORTAL, metodo,
                                                      g_variant_new("(ss)", ESPACIO_APARIENCIA, CLAVE_ESQUEMA),
                                                      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, ESPERA_PORTAL_MS,
                                                      nullptr, base::salida(error)));
  }

  // No session bus, no portal, or a portal without the setting: no answer.
  void escuchar_portal() {
    glib::Error error;
    bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, base::salida(error)));
    if (!bus) return;
    // Subscribed before the read, so no change falls between the two.
    suscripcion = g_dbus_connection_signal_subscribe(bus.get(), PORTAL, AJUSTES_PORTAL, "SettingChanged", RUTA_PORTAL,
                                                     ESPACIO_APARIENCIA, G_DBUS_SIGNAL_FLAGS_NONE, al_cambiar_portal,
                                                     this, nullptr);
    glib::Variante r = leer_portal("ReadOne", error);
    if (!r && error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      r = leer_portal("Read", error);
    }
    if (!r) return;
    glib::Variante valor(g_variant_get_child_value(r.get(), 0));
    oscuro_portal = oscuro_del_esquema(valor.get());
  }
};

AparienciaGtk::AparienciaGtk() : e_(std::make_unique<Estado>()) {}

AparienciaGtk::~AparienciaGtk() {
  if (e_->suscripcion) g_dbus_connection_signal_unsubscribe(e_->bus.get(), e_->suscripcion);
  if (e_->senal_pantalla) g_signal_handler_disconnect(e_->pantalla.get(), e_->senal_pantalla);
}

void AparienciaGtk::tomar_entorno() {
  const char* tema = std::getenv("GTK_THEME");
  if (!tema) return;
  std::string t = tema;
  // GTK splits at the last colon.
  auto dos_puntos = t.rfind(':');
  e_->nombre_entorno = t.substr(0, dos_puntos);
  e_->oscuro_entorno = dos_puntos != std::string::npos && t.substr(dos_puntos + 1) == "dark";
  // Called before GTK, or any thread that reads the environment, starts.
  unsetenv("GTK_THEME");
}

void AparienciaGtk::iniciar() {
  e_->ajustes = gtk_settings_get_default();
  if (e_->ajustes) {
    glib::Texto nombre;
    gboolean preferido = FALSE;
    g_object_get(e_->ajustes, AJUSTE_NOMBRE, base::salida(nombre).puntero(), AJUSTE_OSCURO, &preferido, nullptr);
    e_->nombre_escritorio = nombre ? nombre.get() : "";
    e_->oscuro_escritorio = preferido;
  }
  if (GdkDisplay* d = gdk_display_get_default()) {
    e_->pantalla = glib::referencia(d);
    e_->senal_pantalla = g_signal_connect(d, "setting-changed", G_CALLBACK(Estado::al_cambiar_ajuste), e_.get());
  }
  e_->escuchar_portal();
  e_->aplicar();
}

void AparienciaGtk::fijar(Tema tema) {
  e_->forzada = tema;
  e_->aplicar();
}

bool AparienciaGtk::oscura() const { return e_->oscura; }

}  // namespace armadel
