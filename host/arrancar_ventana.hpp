#pragma once
// The program's body on the real window: assemble the application, build it and
// run its event loop.

#include "armadel/aplicacion.hpp"
#include "armadel/gtk.hpp"
#include "armadel/recursos.hpp"

namespace zurvo {

// Returns the exit status; "error al arrancar Zurvo: …" on standard error when the
// application cannot be built. `ordenes` replaces the command handler (tests only).
int iniciar_aplicacion(int argc, char** argv, const armadel::ConjuntoRecursos& recursos,
                       armadel::OpcionesGtk opciones, armadel::ManejadorOrdenes ordenes = nullptr);

}  // namespace zurvo
