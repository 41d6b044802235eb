#include "arrancar_ventana.hpp"

#include <cstdio>
#include <exception>
#include <memory>

#include "armadel/facilidades.hpp"
#include "iniciar.hpp"

namespace zurvo {

int iniciar_aplicacion(int argc, char** argv, const armadel::ConjuntoRecursos& recursos,
                       armadel::OpcionesGtk opciones, armadel::ManejadorOrdenes ordenes) {
  preparar_proceso();
  armadel::recordar_argumentos(argc, argv);
  std::unique_ptr<armadel::AplicacionGtk> app;
  try {
    app = std::make_unique<armadel::AplicacionGtk>(opciones);
    montar_aplicacion(*app, recursos);
    if (ordenes) app->al_recibir_orden(std::move(ordenes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (auto error = app->construir()) {
    std::fprintf(stderr, "error al arrancar Zurvo: %s\n", error->c_str());
    return 1;
  }
  app->ejecutar();
}

}  // namespace zurvo
