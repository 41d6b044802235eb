/*
 * Lets a command finish its reply off the main thread. Every path ends in en_bloqueante. It queues
 * the work on the application's blocking runtime and replies through the call's responder whether
 * the work returns or throws, giving a failure that starts with prefijo when it throws. The dialog
 * forms first show a dialog through the application and queue the work only from the dialog's
 * callback. Each public function returns nullopt at once, marking that the reply comes later.
 */
#include "peticion.hpp"

#include <exception>

namespace zurvo {

namespace {

using Trabajo = std::function<armadel::Respuesta()>;

void en_bloqueante(armadel::Aplicacion& app, std::shared_ptr<Peticion> viva,
                   std::shared_ptr<armadel::Respondedor> respondedor, std::string prefijo, Trabajo trabajo) {
  // The lambda owns viva and the responder, keeping the Peticion and the views into its arguments
  // alive until the work has run.
  app.runtime().bloqueante([viva = std::move(viva), respondedor = std::move(respondedor), prefijo = std::move(prefijo),
                            trabajo = std::move(trabajo)] {
    try {
      respondedor->responder(trabajo());
    } catch (const std::exception& e) {
      respondedor->responder(armadel::Respuesta::fallo(prefijo + e.what()));
    } catch (...) {
      // An exception not derived from std::exception has no text, so a fixed message follows
      // prefijo.
      respondedor->responder(armadel::Respuesta::fallo(prefijo + "la tarea terminó de forma anormal"));
    }
  });
}

// The answer of the dialog, on the main thread, starts the work.
std::function<void(std::optional<std::string>)> al_responder(Peticion& p, std::string prefijo, TrasDialogo trabajo) {
  // The shared pointer is taken now, before the dialog opens. The application is captured by
  // reference, so it must outlive the dialog.
  return [&app = p.app, viva = p.weak_from_this().lock(), respondedor = p.llamada.respondedor,
          prefijo = std::move(prefijo), trabajo = std::move(trabajo)](std::optional<std::string> elegida) {
    // The chosen path, or nullopt when the dialog is cancelled, is moved into the job that the
    // blocking pool runs.
    en_bloqueante(app, viva, respondedor, prefijo,
                  [trabajo, elegida = std::move(elegida)] { return trabajo(elegida); });
  };
}

}  // namespace

Contestacion responder_desde_bloqueante(Peticion& p, std::string prefijo, Trabajo trabajo) {
  en_bloqueante(p.app, p.weak_from_this().lock(), p.llamada.respondedor, std::move(prefijo), std::move(trabajo));
  return std::nullopt;
}

Contestacion responder_tras_elegir(Peticion& p, armadel::DialogoAbrir d, std::string prefijo, TrasDialogo trabajo) {
  p.app.elegir(std::move(d), al_responder(p, std::move(prefijo), std::move(trabajo)));
  return std::nullopt;
}

Contestacion responder_tras_elegir_destino(Peticion& p, armadel::DialogoGuardar d, std::string prefijo,
                                           TrasDialogo trabajo) {
  p.app.elegir_destino(std::move(d), al_responder(p, std::move(prefijo), std::move(trabajo)));
  return std::nullopt;
}

}  // namespace zurvo
