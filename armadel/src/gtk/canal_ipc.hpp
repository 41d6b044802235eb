#pragma once
// The command channel over the ipc scheme: a POST to ipc://localhost/<name> whose
// body is the argument object and whose header carries the per-run key. The
// checks and the making of a call are shared with the extension channel
// (canal_extension.hpp).

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "armadel/aplicacion.hpp"

namespace armadel::canal_ipc {

// Finishes the request: status, body, and whether the body is JSON.
using Terminar = std::function<void(WebKitURISchemeRequest*, int, std::string, bool)>;

// Checks the key and the calling page, reads the call and hands it to the
// application; the reply finishes the request on the main thread.
void atender(Aplicacion& app, WebKitURISchemeRequest* req, Terminar terminar);

// A call may reach the application only with the per-run key and from a view
// whose page is of the app origin.
bool admitida(const Aplicacion& app, WebKitWebView* vista, const char* clave);

// The call for the application, whose reply handle runs entregar (on the
// replying thread) exactly once, and sends pieces ahead with adelantar if given.
Llamada nueva_llamada(const Aplicacion& app, std::string nombre, std::string args_json,
                      std::function<void(Respuesta)> entregar, Adelantar adelantar = {});

}  // namespace armadel::canal_ipc
