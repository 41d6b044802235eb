#pragma once
// The program's body on the real window: assemble the application, build it and
// run its event loop.

#include <memory>

#include "armadel/aplicacion.hpp"
#include "armadel/gtk.hpp"
#include "armadel/recursos.hpp"

namespace zurvo {

// Both steps below; returns the exit status.
int iniciar_aplicacion(int argc, char** argv, const armadel::ConjuntoRecursos& recursos, armadel::OpcionesGtk opciones);

// Prepares the process and assembles the application; nullptr, with the reason on
// standard error, when it cannot be assembled.
std::unique_ptr<armadel::AplicacionGtk> montar_en_ventana(int argc, char** argv,
                                                          const armadel::ConjuntoRecursos& recursos,
                                                          armadel::OpcionesGtk opciones);
// Builds the assembled application and runs its event loop; "error al arrancar
// Zurvo: …" on standard error and status 1 when it cannot be built.
int ejecutar_en_ventana(armadel::AplicacionGtk& app);

}  // namespace zurvo
