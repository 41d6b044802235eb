/*
 * Runs zr-orden's one-shot form. It applies the grant and dialog options, sends the single call as
 * from the main window, and pumps the application until the call's completion callback fires. It
 * then returns the run's status.
 */
#include "una_orden.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "autorizadas.hpp"
#include "salida_orden.hpp"

namespace zurvo {

int modo_una_orden(Driver& d, int argc, char** argv) {
  // argv[1] is read without a check, so the caller must ensure argc is at least 2.
  std::string orden = argv[1];
  std::string args = "{}";
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--conceder" && i + 1 < argc) {
      d.app.estado<Autorizadas>().autorizar(argv[++i]);
    } else if (a == "--dialogo" && i + 1 < argc) {
      d.app.encolar_dialogo(std::string(argv[++i]));
    } else if (a == "--cancelar") {
      d.app.encolar_dialogo(std::nullopt);
    } else if (i == 2) {
      args = a;
    } else {
      std::fprintf(stderr, "zr-orden: argumento inesperado: %s\n", a.c_str());
      return SALIDA_LINEA_MALA;
    }
  }
  bool hecho = false;
  d.llamar(orden, args, "main", armadel::Origen::local, [&] { hecho = true; });
  d.app.bombear([&] { return hecho; });
  // The run fails if any call errored or any output line was lost.
  return d.errores == 0 && lineas_perdidas() == 0 ? 0 : SALIDA_FALLO;
}

}  // namespace zurvo
