#pragma once
// The shipped start-up on the real window, with the test program's own command handler.

#include "armadel/aplicacion.hpp"
#include "armadel/gtk.hpp"
#include "armadel/recursos.hpp"

namespace pruebas {

// As zurvo::iniciar_aplicacion, with `ordenes` answering the page's commands.
int iniciar_con_ordenes(int argc, char** argv, const armadel::ConjuntoRecursos& recursos, armadel::OpcionesGtk opciones,
                        armadel::ManejadorOrdenes ordenes);

}  // namespace pruebas
