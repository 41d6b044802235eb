#pragma once
// The window half of the extension channel: calls that the web-process
// extension (extension/canal_web.cpp) sends as user messages, with the same
// checks as the ipc scheme and one reply per call.

#include <webkit/webkit.h>

#include "armadel/aplicacion.hpp"

namespace armadel::canal_extension {

// Before anything loads: where the web process finds the extension, and the app
// origin it gives the function to. Without the extension the bridge stays on
// the ipc scheme.
void preparar_contexto(WebKitWebContext* contexto, const std::string& origen);

// The view's "user-message-received": true when the message was a call.
bool atender(Aplicacion& app, WebKitWebView* vista, WebKitUserMessage* mensaje);

}  // namespace armadel::canal_extension
