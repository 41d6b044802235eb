// The program's entry point: assemble the application and run the window.

#include <cstdio>
#include <exception>
#include <memory>

#include "armadel/facilidades.hpp"
#include "armadel/gtk.hpp"
#include "iniciar.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

#ifndef ZURVO_CONSOLA_STDOUT
#define ZURVO_CONSOLA_STDOUT 0
#endif

int main(int argc, char** argv) {
  zurvo::preparar_proceso();
  armadel::recordar_argumentos(argc, argv);
  std::unique_ptr<armadel::AplicacionGtk> app;
  try {
    app = std::make_unique<armadel::AplicacionGtk>(armadel::OpcionesGtk{ZURVO_CONSOLA_STDOUT != 0});
    zurvo::montar_aplicacion(*app, zurvo_recursos_frontales());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (auto error = app->construir()) {
    std::fprintf(stderr, "error al arrancar Zurvo: %s\n", error->c_str());
    return 1;
  }
  return app->ejecutar();
}
