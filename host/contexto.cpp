/*
 * Builds the armadel::Contexto the application starts from. crear_contexto fills the configuration
 * with fixed names, the version, the main window, the content policy, the development server, the
 * front-end directory, icons and the updater feed and key. It then adds the given resources,
 * package metadata, resolved capabilities, window icon and bridge scripts. The version text is
 * parsed through exigir, so an unparsable version makes crear_contexto throw std::runtime_error
 * instead of returning. politica_configurada can also be called on its own and yields the same
 * string stored as the policy.
 */
#include "contexto.hpp"

#include <stdexcept>

#include "ajustes.hpp"
#include "armadel/puente.hpp"
#include "capacidad.hpp"
#include "icono.hpp"

namespace zurvo {

namespace {

constexpr const char* PRODUCTO = "Zurvo";
constexpr const char* PROGRAMA = "zurvo";
constexpr const char* ESQUEMA = "zurvo";
constexpr const char* VERSION_APLICACION = "1.0.19";
constexpr const char* DESCRIPCION = "Zurvo para escritorio: la misma app, con acceso nativo al disco.";
constexpr const char* PAQUETE = "zurvo-escritorio";
constexpr const char* SERVIDOR_DESARROLLO = "http://127.0.0.1:4180/";
constexpr const char* DIRECTORIO_FRONTAL = "../../www";
constexpr const char* ORIGENES_CANAL = "ipc: http://ipc.localhost";

armadel::ConfigVentana ventana_principal() {
  armadel::ConfigVentana v;
  v.label = "main";
  v.title = "Zurvo";
  v.url = "index.html";
  v.width = 1360;
  v.height = 900;
  v.min_width = 960;
  v.min_height = 640;
  v.drag_drop_enabled = true;
  // The built-in zoom shortcuts are off, while dropping files onto the window is allowed.
  v.zoom_hotkeys_enabled = false;
  return v;
}

template <class T>
T exigir(std::optional<T> v, const char* que) {
  // An empty optional throws, with the message naming the given subject after "no se pudo
  // analizar".
  if (!v) throw std::runtime_error(std::string("no se pudo analizar ") + que);
  return std::move(*v);
}

}  // namespace

std::string politica_configurada() {
  // Every kind of source is closed by default. Only connect-src adds the channel origins and
  // ORIGENES_REMOTOS after 'self', each separated by a single space.
  return std::string(
             "default-src 'none'; script-src 'self'; script-src-attr 'none'; style-src 'self'; "
             "img-src 'self' data:; media-src 'self' blob:; font-src 'self'; connect-src 'self' ") +
         ORIGENES_CANAL + " " + ORIGENES_REMOTOS +
         "; manifest-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'; frame-src 'self'";
}

armadel::Contexto crear_contexto(const armadel::ConjuntoRecursos& recursos) {
  armadel::Contexto ctx;
  auto& c = ctx.config;
  c.identificador = IDENTIFICADOR;
  c.nombre_producto = PRODUCTO;
  c.nombre_programa = PROGRAMA;
  c.esquema = ESQUEMA;
  c.version = VERSION_APLICACION;
  c.ventanas = {ventana_principal()};
  c.politica = politica_configurada();
  c.puente_global = true;
  c.servidor_desarrollo = SERVIDOR_DESARROLLO;
  c.directorio_frontal = DIRECTORIO_FRONTAL;
  c.iconos = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  c.actualizador.endpoints = {FEED_ACTUALIZACION};
  c.actualizador.pubkey = CLAVE_PUBLICA_ACTUALIZACION;
  c.actualizador.install_mode_windows = "passive";

  ctx.recursos = recursos;

  ctx.paquete.nombre = PRODUCTO;
  ctx.paquete.version = exigir(armadel::VersionSemantica::analizar(VERSION_APLICACION), "la versión");
  ctx.paquete.autores = "";
  ctx.paquete.descripcion = DESCRIPCION;
  ctx.paquete.nombre_paquete = PAQUETE;

  ctx.permisos = resolver_capacidad();
  ctx.icono = icono_de_ventana();
  registrar_iconos();
  ctx.scripts = armadel::scripts_del_puente();
  return ctx;
}

}  // namespace zurvo
