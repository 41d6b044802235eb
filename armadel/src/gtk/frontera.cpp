#include "frontera.hpp"

#include "../json_interno.hpp"
#include "canal_ipc.hpp"

namespace armadel::frontera {

namespace {

// The origin without the trailing "/" of the page prefix.
std::string_view origen() {
  std::string_view o = canal_ipc::ORIGEN_APP;
  o.remove_suffix(1);
  return o;
}

const char* uri_de(WebKitURIRequest* req) { return req ? webkit_uri_request_get_uri(req) : nullptr; }

bool admitir_respuesta(WebKitWebView* vista, WebKitResponsePolicyDecision* r) {
  // What the view cannot show it would download.
  if (!webkit_response_policy_decision_is_mime_type_supported(r)) return false;
  WebKitURIResponse* respuesta = webkit_response_policy_decision_get_response(r);
  const char* uri = respuesta ? webkit_uri_response_get_uri(respuesta) : nullptr;
  if (!uri || !es_de_la_app(uri)) return false;
  // A document of the app runs in a sub-frame only under a top document of the app.
  if (webkit_response_policy_decision_is_main_frame_main_resource(r)) return true;
  const char* arriba = webkit_web_view_get_uri(vista);
  return arriba && es_de_la_app(arriba);
}

gboolean al_decidir(WebKitWebView* vista, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                    gpointer) {
  bool admitir = false;
  switch (tipo) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Every frame's navigation: a link, a form, a redirect, window.location, history.
      auto* accion = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = uri_de(webkit_navigation_action_get_request(accion));
      admitir = uri && es_de_la_app(uri);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      admitir = admitir_respuesta(vista, WEBKIT_RESPONSE_POLICY_DECISION(decision));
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

void al_cambiar_carga(WebKitWebView*, WebKitLoadEvent evento, gpointer datos) {
  if (evento == WEBKIT_LOAD_COMMITTED) (*static_cast<std::function<void()>*>(datos))();
}

}  // namespace

bool es_de_la_app(std::string_view uri) {
  // The host part ends at the "/" of the prefix, so no port, user or longer host passes.
  return uri.starts_with(canal_ipc::ORIGEN_APP) || uri == origen();
}

void vigilar(WebKitWebView* vista, std::function<void()> documento_nuevo) {
  g_signal_connect(vista, "decide-policy", G_CALLBACK(al_decidir), nullptr);
  g_signal_connect(vista, "create", G_CALLBACK(al_crear), nullptr);
  g_signal_connect(webkit_web_view_get_network_session(vista), "download-started", G_CALLBACK(al_empezar_descarga),
                   nullptr);
  g_signal_connect_data(vista, "load-changed", G_CALLBACK(al_cambiar_carga),
                        new std::function<void()>(std::move(documento_nuevo)),
                        [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
                        GConnectFlags{});
}

std::string script_de_evento(std::string_view evento, const std::string& carga_json) {
  // location.origin cannot be redefined by the document, unlike anything the page's scripts can reach.
  return "location.origin===" + json::cadena(origen()) + "&&window.__ARMADEL__&&window.__ARMADEL__.__emitir(" +
         json::cadena(evento) + "," + carga_json + ")";
}

}  // namespace armadel::frontera
