#include "frontera.hpp"

#include <utility>

#include "../json_interno.hpp"

namespace armadel::frontera {

namespace {

// What the view's handlers need: the app origin, the app's first page, and what
// to do on a new document.
struct Vigilancia {
  std::string origen;
  std::string inicio;
  std::function<void()> documento_nuevo;
  bool volviendo = false;  // the top is being taken back to the app page it left
};

// A frame's content given by the page itself (srcdoc). The engine's policy check
// does not say which frame navigates, so it is admitted for the top as well, and
// the top is then taken back at once (al_cambiar_carga). about:blank stays
// refused: a frame made without an address, or with about:blank, keeps the empty
// document it starts with, which the page writes into.
constexpr std::string_view CONTENIDO_DE_MARCO = "about:srcdoc";

const char* uri_de(WebKitURIRequest* req) { return req ? webkit_uri_request_get_uri(req) : nullptr; }

bool admitir_respuesta(const std::string& origen, WebKitWebView* vista, WebKitResponsePolicyDecision* r) {
  // What the view cannot show it would download.
  if (!webkit_response_policy_decision_is_mime_type_supported(r)) return false;
  WebKitURIResponse* respuesta = webkit_response_policy_decision_get_response(r);
  const char* uri = respuesta ? webkit_uri_response_get_uri(respuesta) : nullptr;
  if (!uri || !es_de_la_app(origen, uri)) return false;
  // A document of the app runs in a sub-frame only under a top document of the app.
  if (webkit_response_policy_decision_is_main_frame_main_resource(r)) return true;
  const char* arriba = webkit_web_view_get_uri(vista);
  return arriba && es_de_la_app(origen, arriba);
}

gboolean al_decidir(WebKitWebView* vista, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                    gpointer datos) {
  const std::string& origen = static_cast<Vigilancia*>(datos)->origen;
  bool admitir = false;
  switch (tipo) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Every frame's navigation: a link, a form, a redirect, window.location, history.
      auto* accion =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = uri_de(webkit_navigation_action_get_request(accion));
      admitir = uri && (es_de_la_app(origen, uri) || uri == CONTENIDO_DE_MARCO);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      admitir = admitir_respuesta(origen, vista, WEBKIT_RESPONSE_POLICY_DECISION(decision));
      break;
    default:
      // window.open and target=_blank: a new window opens nothing.
      break;
  }
  if (admitir) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* al_crear(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Files are written only through the save and project commands, never by the page's downloads.
gboolean al_elegir_destino(WebKitDownload* descarga, char*, gpointer) {
  webkit_download_cancel(descarga);
  return TRUE;
}

void al_empezar_descarga(WebKitNetworkSession*, WebKitDownload* descarga, gpointer) {
  g_signal_connect(descarga, "decide-destination", G_CALLBACK(al_elegir_destino), nullptr);
  webkit_download_cancel(descarga);
}

void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer datos) {
  if (evento != WEBKIT_LOAD_COMMITTED) return;
  auto* v = static_cast<Vigilancia*>(datos);
  const char* uri = webkit_web_view_get_uri(vista);
  if (uri && es_de_la_app(v->origen, uri)) {
    // A page brought back from the history keeps its listeners.
    if (!std::exchange(v->volviendo, false)) v->documento_nuevo();
    return;
  }
  // Only a frame's own content gets this far, and it has no place in the top:
  // back to the app page it replaced (kept whole by the engine's page cache), or
  // to the app's first page when there is none.
  if (webkit_web_view_can_go_back(vista)) {
    v->volviendo = true;
    webkit_web_view_go_back(vista);
  } else {
    webkit_web_view_load_uri(vista, v->inicio.c_str());
  }
}

}  // namespace

bool es_de_la_app(std::string_view origen, std::string_view uri) {
  // The host part ends at the "/" after the origin, so no port, user or longer host passes.
  return uri.starts_with(origen) && (uri.size() == origen.size() || uri[origen.size()] == '/');
}

void vigilar(WebKitWebView* vista, std::string origen, std::string inicio, std::function<void()> documento_nuevo) {
  auto* v = new Vigilancia{std::move(origen), std::move(inicio), std::move(documento_nuevo)};
  // The view owns the state: freed with the last handler.
  g_object_set_data_full(G_OBJECT(vista), "armadel-frontera", v,
                         [](gpointer p) { delete static_cast<Vigilancia*>(p); });
  g_signal_connect(vista, "decide-policy", G_CALLBACK(al_decidir), v);
  g_signal_connect(vista, "create", G_CALLBACK(al_crear), nullptr);
  g_signal_connect(webkit_web_view_get_network_session(vista), "download-started", G_CALLBACK(al_empezar_descarga),
                   nullptr);
  g_signal_connect(vista, "load-changed", G_CALLBACK(al_cambiar_carga), v);
}

std::string script_de_evento(std::string_view origen, std::string_view evento, const std::string& carga_json) {
  // location.origin cannot be redefined by the document, unlike anything the page's scripts can reach.
  return "location.origin===" + json::cadena(origen) + "&&window.__ARMADEL__&&window.__ARMADEL__.__emitir(" +
         json::cadena(evento) + "," + carga_json + ")";
}

}  // namespace armadel::frontera
