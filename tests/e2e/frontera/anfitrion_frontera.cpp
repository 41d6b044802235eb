// The program with one extra command for the window boundary's end-to-end
// checks. It exists only in this test program, never in the shipped table.
//
//   zr_prueba_oyentes {evento} -> whether the host holds a page listener of evento

#include <string>

#include "arrancar_con_ordenes.hpp"
#include "despachar.hpp"
#include "peticion.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace {

bool despachar_con_pruebas(armadel::Aplicacion& app, armadel::Llamada llamada) {
  if (llamada.nombre != "zr_prueba_oyentes") return zurvo::despachar_orden(app, std::move(llamada));
  zurvo::Peticion p(app, std::move(llamada));
  try {
    std::string evento = p.args.texto("evento");
    p.llamada.responder(armadel::Respuesta::ok(app.hay_oyentes(evento) ? "true" : "false"));
  } catch (const base::ErrorArgumento& e) {
    p.llamada.responder(armadel::Respuesta::fallo(e.mensaje));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return pruebas::iniciar_con_ordenes(argc, argv, zurvo_recursos_frontales(), armadel::OpcionesGtk{true},
                                      despachar_con_pruebas);
}
