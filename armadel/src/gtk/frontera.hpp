#pragma once
// The window's boundary: the view shows only pages of the app origin, and in
// their frames the content they hold; it opens no other window, downloads
// nothing, and hands host events only to an app page.

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>

namespace armadel::frontera {

// Whether the address is of the app origin: its scheme and host, no port, no user.
bool es_de_la_app(std::string_view origen, std::string_view uri);

// Connects the view's policy handlers. `inicio` is the app's first page;
// `documento_nuevo` runs on the main thread each time the view's main frame
// commits a new document of the app.
void vigilar(WebKitWebView* vista, std::string origen, std::string inicio, std::function<void()> documento_nuevo);

// The script that hands an event to the page's bridge, and only when the
// document it runs in is of the app origin.
std::string script_de_evento(std::string_view origen, std::string_view evento, const std::string& carga_json);

}  // namespace armadel::frontera
