/*
 * Builds the application on its window as the shipped start-up does, hands the page's commands to
 * the test's handler, then runs it. Returns 1 if building fails.
 */
#include "arrancar_con_ordenes.hpp"

#include <utility>

#include "arrancar_ventana.hpp"

namespace pruebas {

int iniciar_con_ordenes(int argc, char** argv, const armadel::ConjuntoRecursos& recursos, armadel::OpcionesGtk opciones,
                        armadel::ManejadorOrdenes ordenes) {
  auto app = zurvo::montar_en_ventana(argc, argv, recursos, opciones);
  if (!app) return 1;
  app->al_recibir_orden(std::move(ordenes));
  return zurvo::ejecutar_en_ventana(*app);
}

}  // namespace pruebas
