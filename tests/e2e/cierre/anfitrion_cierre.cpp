// The program with two extra commands for the window's closing checks. They
// exist only in this test program, never in the shipped command table.
//
//   zr_prueba_escenario {}      -> grants the paths of ZURVO_CIERRE_CONCEDER
//                                  (separated by ':') and answers the JSON of
//                                  ZURVO_CIERRE_ESCENARIO
//   zr_prueba_aviso {texto}     -> writes "CIERRE texto" on standard output
//   zr_prueba_sin_pausa {}      -> answers null, then until the end keeps the
//                                  main loop busy with what reaches the window:
//                                  "zr://prueba" to the page and a look at the
//                                  window's state; writes "CIERRE en curso"
//                                  once the first round is posted (the page,
//                                  flooded, may not get to say it)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "arrancar_con_ordenes.hpp"
#include "autorizadas.hpp"
#include "despachar.hpp"
#include "peticion.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace {

armadel::Respuesta escenario(zurvo::Peticion& p) {
  std::string conceder = std::getenv("ZURVO_CIERRE_CONCEDER") ? std::getenv("ZURVO_CIERRE_CONCEDER") : "";
  for (std::size_t desde = 0; desde < conceder.size();) {
    std::size_t fin = conceder.find(':', desde);
    if (fin == std::string::npos) fin = conceder.size();
    if (fin > desde) p.app.estado<zurvo::Autorizadas>().autorizar(conceder.substr(desde, fin - desde));
    desde = fin + 1;
  }
  const char* e = std::getenv("ZURVO_CIERRE_ESCENARIO");
  return armadel::Respuesta::ok(e ? e : "{}");
}

armadel::Respuesta aviso(zurvo::Peticion& p) {
  std::printf("CIERRE %s\n", p.args.texto("texto").c_str());
  std::fflush(stdout);
  return armadel::Respuesta::nulo();
}

armadel::Respuesta sin_pausa(zurvo::Peticion& p) {
  armadel::Aplicacion& app = p.app;
  app.runtime().bloqueante([&app] {
    for (bool dicho = false;; dicho = true) {
      app.emitir("zr://prueba", "1");
      app.en_hilo_principal([&app] { (void)app.estado_ventana("main"); });
      if (!dicho) {
        std::printf("CIERRE en curso\n");
        std::fflush(stdout);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  return armadel::Respuesta::nulo();
}

bool despachar_con_pruebas(armadel::Aplicacion& app, armadel::Llamada llamada) {
  auto funcion = llamada.nombre == "zr_prueba_escenario"   ? escenario
                 : llamada.nombre == "zr_prueba_aviso"     ? aviso
                 : llamada.nombre == "zr_prueba_sin_pausa" ? sin_pausa
                                                           : nullptr;
  if (!funcion) return zurvo::despachar_orden(app, std::move(llamada));
  auto respondedor = llamada.respondedor;
  try {
    zurvo::Peticion p(app, std::move(llamada));
    respondedor->responder(funcion(p));
  } catch (const base::ErrorArgumento& e) {
    respondedor->responder(armadel::Respuesta::fallo(e.mensaje));
  } catch (const std::exception& e) {
    respondedor->responder(armadel::Respuesta::fallo(e.what()));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return pruebas::iniciar_con_ordenes(argc, argv, zurvo_recursos_frontales(), armadel::OpcionesGtk{},
                                      despachar_con_pruebas);
}
