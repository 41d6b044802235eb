#pragma once
// The command channel over the ipc scheme: a POST to ipc://localhost/<name> whose
// body is the argument object and whose header carries the per-run key.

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

}  // namespace armadel::canal_ipc
