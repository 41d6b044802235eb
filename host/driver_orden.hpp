#pragma once
// zr-orden: the real dispatcher and commands on the framework's headless back
// end, driven by JSON lines or by one call from the command line.
//
//   in   {"orden": NAME, "args": {...}, "ventana": LABEL, "origen": "local"|"remoto", "espera": BOOL}
//   out  {"orden": NAME, "ok": VALUE}  or  {"orden": NAME, "error": MESSAGE}
//   in   {"soltar": [PATH, ...]}       out  the page's drag-drop event line
//   in   {"dialogo": PATH | null}      queues the next dialog's answer
//   out  {"evento": NAME, "carga": PAYLOAD} whenever the host emits
//
// One-shot form: zr-orden NAME [ARGS_JSON] [--conceder PATH]... [--dialogo PATH|--cancelar]...
//
// At the end of input (or after a malformed line) every call already read is
// answered, then the run ends: status 0 when every line went out, 1 when one
// could not be written (and, one-shot, when the call failed), 2 after a
// malformed line. SIGTERM, SIGINT and SIGHUP end it at once, with 128 + the signal.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "armadel/headless.hpp"

namespace zurvo {

// A reply or event line could not be written; one-shot, also a failed call.
inline constexpr int SALIDA_FALLO = 1;
inline constexpr int SALIDA_LINEA_MALA = 2;

struct Driver {
  armadel::AplicacionHeadless& app;
  int pendientes = 0;  // calls sent whose reply is not written yet (main thread only)
  int errores = 0;

  // Sends one call; `listo` runs on the main thread once its reply is written.
  void llamar(std::string orden, std::string args, std::string ventana, armadel::Origen origen,
              std::function<void()> listo);
  // A completed file drop on the window "main".
  void soltar(std::vector<std::string> rutas);
};

// The JSON lines of standard input, each to completion unless it says otherwise;
// the run's status.
int modo_lineas(Driver& d);

// zr-orden's whole run on the application `crear` makes (which writes its lines
// with escribir_linea): the one-shot form when there are arguments, the lines of
// standard input otherwise. The status when the application cannot be made.
int principal_zr_orden(int argc, char** argv,
                       const std::function<std::unique_ptr<armadel::AplicacionHeadless>()>& crear);

}  // namespace zurvo
