/*
 * Builds the program's single local capability, for the main window with a fixed list of grants,
 * and resolves it into the grant table.
 */
#include "capacidad.hpp"

#include "armadel/catalogo.hpp"

namespace zurvo {

armadel::TablaPermisos resolver_capacidad() {
  armadel::Capacidad c;
  c.identificador = "default";
  c.ventanas = {"main"};
  c.contexto = armadel::ContextoEjecucion::local;
  c.permisos = {"core:default", "dialog:default", "dialog:allow-confirm", "process:default", "updater:default"};
  return armadel::resolver(c);
}

}  // namespace zurvo
