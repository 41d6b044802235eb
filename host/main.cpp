// The program's entry point.

#include "arrancar_ventana.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

#ifndef ZURVO_CONSOLA_STDOUT
// Unless the build defines it, the console flag is 0, so the OpcionesGtk value passed below is
// false.
#define ZURVO_CONSOLA_STDOUT 0
#endif

int main(int argc, char** argv) {
  return zurvo::iniciar_aplicacion(argc, argv, zurvo_recursos_frontales(),
                                   armadel::OpcionesGtk{ZURVO_CONSOLA_STDOUT != 0});
}
