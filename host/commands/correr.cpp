// Running a script in the user's own R or Python next to the open table.

#include <memory>
#include <string>

#include "correr_script.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

constexpr const char* SCRIPT_LARGO = "El script es demasiado largo para correrlo aquí.";
constexpr const char* TABLA_GRANDE = "La tabla es demasiado grande para escribirla en un temporal.";

std::string interprete_desconocido(const std::string& interprete) {
  return "«" + interprete + "» no es un intérprete que Zurvo sepa lanzar.";
}

}  // namespace

Contestacion zr_correr(Peticion& p) {
  std::string interprete = p.args.texto("interprete");
  auto script = std::make_shared<std::string>(p.args.texto("script"));
  auto tabla = std::make_shared<std::string>(p.args.texto("datosCsv"));
  auto prog = programa(interprete);
  if (!prog) return armadel::Respuesta::fallo(interprete_desconocido(interprete));
  if (script->size() > CORRER_SCRIPT_MAX) return armadel::Respuesta::fallo(SCRIPT_LARGO);
  if (tabla->size() > CORRER_TABLA_MAX) return armadel::Respuesta::fallo(TABLA_GRANDE);
  // An abnormal end of the run answers with the runtime's own description.
  return responder_desde_bloqueante(p, "", [interprete, prog = *prog, script, tabla] {
    auto r = correr_script(interprete, prog.candidatos, prog.script, *script, *tabla);
    return r.ok() ? armadel::Respuesta::ok(std::move(r).valor()) : armadel::Respuesta::fallo(r.error());
  });
}

}  // namespace zurvo
