/*
 * Serves ipc-scheme requests. OPTIONS gets a bare 204. A request that is not a POST, or fails
 * admitida, gets 403 without reaching any command. Otherwise the percent-decoded path names the
 * command and the body holds its arguments, and the reply finishes the request on the main thread
 * with 200 or 500.
 */
#include "canal_ipc.hpp"

#include <cstring>

#include "armadel/glib.hpp"

namespace armadel::canal_ipc {

namespace {

constexpr const char* CABECERA_CLAVE = "X-Armadel-Clave";
constexpr int ESTADO_OK = 200;
constexpr int ESTADO_FALLO = 500;
constexpr int ESTADO_RECHAZO = 403;

// Compares without stopping at the first difference.
bool iguales(std::string_view a, std::string_view b) {
  // The loop ORs every byte's XOR into d, so its time depends only on the length, not on where the
  // strings differ.
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::string leer_cuerpo(WebKitURISchemeRequest* req) {
  std::string cuerpo;
  glib::Objeto<GInputStream> flujo(webkit_uri_scheme_request_get_http_body(req));
  if (!flujo) return cuerpo;
  // A read of 0 (end) or a negative result (error) ends the loop, so a failed read yields the
  // bytes read so far.
  char trozo[1 << 16];
  for (;;) {
    gssize n = g_input_stream_read(flujo.get(), trozo, sizeof trozo, nullptr, nullptr);
    if (n <= 0) break;
    cuerpo.append(trozo, static_cast<std::size_t>(n));
  }
  return cuerpo;
}

}  // namespace

bool admitida(const Aplicacion& app, WebKitWebView* vista, const char* clave) {
  const char* uri_pagina = vista ? webkit_web_view_get_uri(vista) : nullptr;
  bool pagina_de_la_app = uri_pagina && std::string_view(uri_pagina).starts_with(app.contexto().config.origen() + "/");
  return pagina_de_la_app && clave && iguales(clave, app.clave_de_ejecucion());
}

Llamada nueva_llamada(const Aplicacion& app, std::string nombre, std::string args_json,
                      std::function<void(Respuesta)> entregar, Adelantar adelantar) {
  Llamada llamada;
  llamada.nombre = std::move(nombre);
  llamada.args_json = std::move(args_json);
  // An empty body becomes the empty object "{}".
  if (llamada.args_json.empty()) llamada.args_json = "{}";
  // The label is always that of the first configured window; at(0) throws when there is none.
  llamada.ventana = app.contexto().config.ventanas.at(0).label;
  llamada.respondedor = std::make_shared<Respondedor>(std::move(entregar), std::move(adelantar));
  return llamada;
}

void atender(Aplicacion& app, WebKitURISchemeRequest* req, Terminar terminar) {
  const char* metodo = webkit_uri_scheme_request_get_http_method(req);
  if (metodo && std::strcmp(metodo, "OPTIONS") == 0) {
    terminar(req, 204, {}, false);
    return;
  }
  SoupMessageHeaders* cab = webkit_uri_scheme_request_get_http_headers(req);
  const char* clave = cab ? soup_message_headers_get_one(cab, CABECERA_CLAVE) : nullptr;
  if (!metodo || std::strcmp(metodo, "POST") != 0 ||
      !admitida(app, webkit_uri_scheme_request_get_web_view(req), clave)) {
    // Dropped before any command sees it.
    terminar(req, ESTADO_RECHAZO, LLAMADA_DESCARTADA, false);
    return;
  }
  std::string_view ruta = webkit_uri_scheme_request_get_path(req);
  // "/guardar" becomes "guardar" before percent-decoding.
  if (ruta.starts_with('/')) ruta.remove_prefix(1);

  // The request is held by the answer until it is finished, or until the answer is dropped unsent.
  auto propia = glib::compartir_con_el_hilo_principal(glib::referencia(req));
  Llamada llamada =
      nueva_llamada(app, decodificar_porcentajes(ruta), leer_cuerpo(req), [&app, propia, terminar](Respuesta r) {
        auto compartida = std::make_shared<Respuesta>(std::move(r));
        app.en_hilo_principal([propia, terminar, compartida] {
          bool ok = compartida->es_ok();
          // Only a success marks its body as JSON.
          terminar(propia.get(), ok ? ESTADO_OK : ESTADO_FALLO, compartida->tomar_contenido(), ok);
        });
      });
  app.recibir(std::move(llamada));
}

}  // namespace armadel::canal_ipc
