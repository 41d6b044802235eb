/*
 * Builds the bridge's four scripts from the embedded script set, each looked up by its path.
 */
#include "armadel/puente.hpp"

armadel::ConjuntoRecursos armadel_scripts();

namespace armadel {

namespace {

std::string script(const ConjuntoRecursos& t, std::string_view clave) {
  const Recurso* r = t.buscar(clave);
  // A missing script becomes an empty string rather than a failure.
  return r ? t.contenido(*r) : std::string();
}

}  // namespace

ScriptsPuente scripts_del_puente() {
  ConjuntoRecursos t = armadel_scripts();
  return {script(t, "/puente.js"), script(t, "/dialogo.js"), script(t, "/proceso.js"), script(t, "/actualizador.js")};
}

}  // namespace armadel
