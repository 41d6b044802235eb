/*
 * Starts the program in its window in two steps: montar_en_ventana prepares the process, records
 * the arguments and assembles the application, turning any exception into a message on standard
 * error and a null result, and ejecutar_en_ventana then builds that application and runs its event
 * loop. iniciar_aplicacion chains the two and gives status 1 when assembly fails.
 */
#include "arrancar_ventana.hpp"

#include <cstdio>
#include <exception>
#include <memory>

#include "armadel/facilidades.hpp"
#include "iniciar.hpp"

namespace zurvo {

int iniciar_aplicacion(int argc, char** argv, const armadel::ConjuntoRecursos& recursos,
                       armadel::OpcionesGtk opciones) {
  auto app = montar_en_ventana(argc, argv, recursos, opciones);
  if (!app) return 1;
  return ejecutar_en_ventana(*app);
}

std::unique_ptr<armadel::AplicacionGtk> montar_en_ventana(int argc, char** argv,
                                                          const armadel::ConjuntoRecursos& recursos,
                                                          armadel::OpcionesGtk opciones) {
  // These two calls come before the try, so an exception from them is not caught here.
  preparar_proceso();
  armadel::recordar_argumentos(argc, argv);
  std::unique_ptr<armadel::AplicacionGtk> app;
  try {
    app = std::make_unique<armadel::AplicacionGtk>(opciones);
    // An exception from the constructor or from montar_aplicacion ends here, and the partly
    // assembled application is destroyed as the function returns.
    montar_aplicacion(*app, recursos);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return nullptr;
  }
  return app;
}

int ejecutar_en_ventana(armadel::AplicacionGtk& app) {
  if (auto r = app.construir(); !r) {
    std::fprintf(stderr, "error al arrancar Zurvo: %s\n", r.error().c_str());
    return 1;
  }
  app.ejecutar();
}

}  // namespace zurvo
