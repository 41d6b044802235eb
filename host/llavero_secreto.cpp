#include "llavero_secreto.hpp"

#include <libsecret/secret.h>

#include <vector>

#include "armadel/glib.hpp"
#include "base/texto.hpp"

namespace zurvo {

namespace {

// Items made by other tools with the same two attributes are found too.
const SecretSchema* esquema() {
  static const SecretSchema e = [] {
    SecretSchema s{};
    s.name = "app.zurvo.Clave";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &e;
}

namespace glib = armadel::glib;
using glib::Error;
using glib::Tabla;
using Valor = base::Propio<SecretValue, secret_value_unref>;
using Servicio = glib::Objeto<SecretService>;
using Item = glib::Objeto<SecretItem>;
using Coleccion = glib::Objeto<SecretCollection>;

// The facility's own words where the system gives none.
constexpr const char* BLOQUEADO = "The collection is locked and could not be unlocked";
constexpr const char* SIN_SECRETO = "The item's secret could not be loaded";
constexpr const char* SIN_COLECCION = "The Secret Service has no default collection";

// The store cannot be reached at all: no session bus, no Secret Service on it,
// a locked collection whose unlocking was refused, or a store that refuses writes.
bool es_inaccesible(const GError* e) {
  if (e->domain == SECRET_ERROR) return e->code == SECRET_ERROR_IS_LOCKED;
  if (e->domain == G_DBUS_ERROR) {
    switch (e->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
        return true;
      default:
        return false;
    }
  }
  if (e->domain == G_IO_ERROR) {
    return e->code == G_IO_ERROR_CLOSED || e->code == G_IO_ERROR_CANCELLED || e->code == G_IO_ERROR_PERMISSION_DENIED ||
           e->code == G_IO_ERROR_READ_ONLY;
  }
  return false;
}

std::string texto_de_fallo(const GError* e) {
  std::string m = e->message ? base::utf8_con_reemplazo(e->message) : std::string();
  std::string_view inicio = es_inaccesible(e) ? SIN_ACCESO_AL_LLAVERO : FALLO_DEL_LLAVERO;
  return std::string(inicio) + m;
}

Tabla atributos(const EntradaLlavero& e) {
  return Tabla(secret_attributes_build(esquema(), "service", e.servicio.c_str(), "account", e.cuenta.c_str(), nullptr));
}

// The Secret Service with an open session and its default collection, where
// entries live. Every way of not getting both means the store cannot be
// reached; a service with no default collection is not asked to create one,
// which would need a prompt.
struct Llavero {
  Servicio servicio;
  Coleccion por_defecto;
};

base::Resultado<Llavero> conectar() {
  using R = base::Resultado<Llavero>;
  auto sin_acceso = [](const GError* e, const char* propio) {
    std::string m = e && e->message ? base::utf8_con_reemplazo(e->message) : std::string(propio);
    return R::fallo(std::string(SIN_ACCESO_AL_LLAVERO) + m);
  };
  Error error;
  Servicio s(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, base::salida(error)));
  if (!s) return sin_acceso(error.get(), "");
  Coleccion c(secret_collection_for_alias_sync(s.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                               base::salida(error)));
  if (!c) return sin_acceso(error.get(), SIN_COLECCION);
  return Llavero{std::move(s), std::move(c)};
}

// The entry's items, unlocked: an item that stays locked (its collection
// refused to unlock) means the store cannot be reached.
base::Resultado<std::vector<Item>> buscar(SecretService* servicio, const EntradaLlavero& e,
                                          SecretSearchFlags opciones) {
  using R = base::Resultado<std::vector<Item>>;
  Error error;
  // The list's items are taken over one by one; the list itself goes after.
  glib::Lista lista(secret_service_search_sync(servicio, esquema(), atributos(e).get(),
                                               static_cast<SecretSearchFlags>(opciones | SECRET_SEARCH_UNLOCK), nullptr,
                                               base::salida(error)));
  std::vector<Item> items;
  for (GList* l = lista.get(); l; l = l->next) items.emplace_back(static_cast<SecretItem*>(l->data));
  lista.reset();
  if (error) return R::fallo(texto_de_fallo(error.get()));
  for (const auto& item : items) {
    if (secret_item_get_locked(item.get())) return R::fallo(std::string(SIN_ACCESO_AL_LLAVERO) + BLOQUEADO);
  }
  return items;
}

}  // namespace

base::Resultado<void> fijar_texto(const EntradaLlavero& e, std::string_view texto) {
  using R = base::Resultado<void>;
  auto servicio = conectar();
  if (!servicio) return R::fallo(servicio.error());
  Valor valor(secret_value_new(texto.data(), static_cast<gssize>(texto.size()), "text/plain"));
  auto hallados = buscar(servicio.valor().servicio.get(), e, SECRET_SEARCH_ALL);
  if (!hallados) return R::fallo(hallados.error());
  // An existing entry, ours or another tool's, gets the new data in place, so
  // no second item with the same attributes can shadow it.
  for (auto& item : hallados.valor()) {
    Error error;
    bool hecho = secret_item_set_secret_sync(item.get(), valor.get(), nullptr, base::salida(error));
    if (!hecho) return R::fallo(error ? texto_de_fallo(error.get()) : std::string(FALLO_DEL_LLAVERO));
  }
  if (!hallados.valor().empty()) return {};
  Error error;
  const Llavero& l = servicio.valor();
  const gchar* ruta = g_dbus_proxy_get_object_path(G_DBUS_PROXY(l.por_defecto.get()));
  bool hecho = secret_service_store_sync(l.servicio.get(), esquema(), atributos(e).get(), ruta, e.etiqueta.c_str(),
                                         valor.get(), nullptr, base::salida(error));
  if (!hecho) return R::fallo(error ? texto_de_fallo(error.get()) : std::string(FALLO_DEL_LLAVERO));
  return {};
}

base::Resultado<std::optional<std::string>> leer_texto(const EntradaLlavero& e) {
  using R = base::Resultado<std::optional<std::string>>;
  auto servicio = conectar();
  if (!servicio) return R::fallo(servicio.error());
  auto hallados = buscar(servicio.valor().servicio.get(), e, SECRET_SEARCH_LOAD_SECRETS);
  if (!hallados) return R::fallo(hallados.error());
  if (hallados.valor().empty()) return std::optional<std::string>();
  SecretItem* item = hallados.valor().front().get();
  Valor valor(secret_item_get_secret(item));
  if (!valor) {
    Error error;
    bool cargado = secret_item_load_secret_sync(item, nullptr, base::salida(error));
    if (!cargado) return R::fallo(error ? texto_de_fallo(error.get()) : std::string(FALLO_DEL_LLAVERO));
    valor.reset(secret_item_get_secret(item));
    if (!valor) return R::fallo(std::string(FALLO_DEL_LLAVERO) + SIN_SECRETO);
  }
  gsize largo = 0;
  const gchar* datos = secret_value_get(valor.get(), &largo);
  std::string_view bytes(datos, largo);
  if (!base::es_utf8_valido(bytes)) return R::fallo(std::string(DATOS_NO_UTF8));
  return std::optional<std::string>(std::string(bytes));
}

base::Resultado<void> borrar_entrada(const EntradaLlavero& e) {
  using R = base::Resultado<void>;
  auto servicio = conectar();
  if (!servicio) return R::fallo(servicio.error());
  auto hallados = buscar(servicio.valor().servicio.get(), e, SECRET_SEARCH_ALL);
  if (!hallados) return R::fallo(hallados.error());
  // None found: there was no entry, which is success too.
  for (auto& item : hallados.valor()) {
    Error error;
    bool borrado = secret_item_delete_sync(item.get(), nullptr, base::salida(error));
    if (!borrado) return R::fallo(error ? texto_de_fallo(error.get()) : std::string(FALLO_DEL_LLAVERO));
  }
  return {};
}

}  // namespace zurvo
