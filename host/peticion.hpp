#pragma once
// What a command gets: the application, the call and its arguments; and the one
// way a command hands work to the blocking pool and answers from there.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "armadel/aplicacion.hpp"
#include "base/argumentos.hpp"

namespace zurvo {

// The dispatcher holds every call in a shared pointer, so that work handed on
// keeps the call, and views into its decoded arguments, alive until it is done.
struct Peticion : std::enable_shared_from_this<Peticion> {
  Peticion(armadel::Aplicacion& a, armadel::Llamada l)
      : app(a), llamada(std::move(l)), args(llamada.nombre, llamada.argumentos(), llamada.argumentos_legibles()) {}

  armadel::Aplicacion& app;
  armadel::Llamada llamada;
  base::Argumentos args;
};

// A command answers now (a value) or has arranged to answer later (nullopt).
using Contestacion = std::optional<armadel::Respuesta>;

// Runs trabajo on the blocking pool and replies with its result. An exception
// that escapes it is the work's abnormal end: the reply is prefijo followed by
// the exception's text.
Contestacion responder_desde_bloqueante(Peticion& p, std::string prefijo, std::function<armadel::Respuesta()> trabajo);

// The work that follows a dialog: it gets the answer, nothing when cancelled.
using TrasDialogo = std::function<armadel::Respuesta(std::optional<std::string>)>;

// Shows the dialog from the main loop; its answer hands trabajo to the blocking
// pool as responder_desde_bloqueante does. No thread waits for the user.
Contestacion responder_tras_elegir(Peticion& p, armadel::DialogoAbrir d, std::string prefijo, TrasDialogo trabajo);
Contestacion responder_tras_elegir_destino(Peticion& p, armadel::DialogoGuardar d, std::string prefijo,
                                           TrasDialogo trabajo);

}  // namespace zurvo
