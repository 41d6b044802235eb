/*
 * Routes a framework call to the command whose name matches exactly in a fixed table, running it
 * at once on the calling thread or queuing it as a runtime task. Either way, ejecutar builds the
 * request, runs the command and sends its answer, turning an argument error or any standard
 * exception into a failure reply.
 */
#include "despachar.hpp"

#include <array>
#include <exception>

#include "commands/ordenes.hpp"

namespace zurvo {

namespace {

constexpr EntradaOrden TABLA[] = {
    {"zr_info", Ejecucion::inmediata, zr_info},
    {"zr_tema", Ejecucion::inmediata, zr_tema},
    {"zr_elegir_archivo", Ejecucion::tarea, zr_elegir_archivo},
    {"zr_abrir", Ejecucion::tarea, zr_abrir},
    {"zr_leer_bytes", Ejecucion::tarea, zr_leer_bytes},
    {"zr_bloque", Ejecucion::tarea, zr_bloque},
    {"zr_huella", Ejecucion::tarea, zr_huella},
    {"zr_abrir_texto", Ejecucion::tarea, zr_abrir_texto},
    {"zr_guardar_texto", Ejecucion::tarea, zr_guardar_texto},
    {"zr_guardar_bytes", Ejecucion::tarea, zr_guardar_bytes},
    {"zr_carpeta_elegir", Ejecucion::tarea, zr_carpeta_elegir},
    {"zr_carpeta_abrir", Ejecucion::tarea, zr_carpeta_abrir},
    {"zr_proyecto_leer", Ejecucion::tarea, zr_proyecto_leer},
    {"zr_proyecto_escribir", Ejecucion::tarea, zr_proyecto_escribir},
    {"zr_correr", Ejecucion::tarea, zr_correr},
    {"zr_llavero", Ejecucion::inmediata, zr_llavero},
    {"zr_clave_leer", Ejecucion::inmediata, zr_clave_leer},
    {"zr_clave_guardar", Ejecucion::inmediata, zr_clave_guardar},
    {"zr_clave_borrar", Ejecucion::inmediata, zr_clave_borrar},
    {"zr_acceso_escuchar", Ejecucion::inmediata, zr_acceso_escuchar},
    {"zr_acceso_abrir", Ejecucion::inmediata, zr_acceso_abrir},
    {"zr_acceso_esperar", Ejecucion::tarea, zr_acceso_esperar},
};

void ejecutar(const EntradaOrden& e, armadel::Aplicacion& app, armadel::Llamada llamada) {
  // The responder is copied out first because the call is moved into the request below, and the
  // catch handlers still need it to answer.
  auto respondedor = llamada.respondedor;
  try {
    auto p = std::make_shared<Peticion>(app, std::move(llamada));
    // When the command returns an empty result, nothing is sent from here.
    if (auto r = e.funcion(*p)) respondedor->responder(std::move(*r));
  } catch (const base::ErrorArgumento& err) {
    respondedor->responder(armadel::Respuesta::fallo(err.mensaje));
  } catch (const std::exception& err) {
    respondedor->responder(armadel::Respuesta::fallo(err.what()));
  }
}

}  // namespace

bool despachar_orden(armadel::Aplicacion& app, armadel::Llamada llamada) {
  for (const auto& e : TABLA) {
    if (e.nombre != llamada.nombre) continue;
    if (e.ejecucion == Ejecucion::inmediata) {
      ejecutar(e, app, std::move(llamada));
    } else {
      // The task holds the entry by reference, which stays valid because the table is static; the
      // call itself is moved into the task.
      app.runtime().tarea([&e, &app, l = std::move(llamada)]() mutable { ejecutar(e, app, std::move(l)); });
    }
    return true;
  }
  return false;
}

}  // namespace zurvo
