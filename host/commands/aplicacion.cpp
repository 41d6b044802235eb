// The host's own commands: its record, and the window's appearance.

#include <string>

#include "ajustes.hpp"
#include "armadel/version.hpp"
#include "base/json.hpp"
#include "formatos.hpp"
#include "nucleo/version.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

std::string tema_desconocido(const std::string& tema) {
  return "«" + tema + "» no es un tema de Zurvo (auto, claro, oscuro).";
}

}  // namespace

// Answers with one JSON object whose keys are written in alphabetical order: the armadel, core and
// desktop versions, the architecture, the system, both format lists, and llavero, which is always
// true.
Contestacion zr_info(Peticion&) {
  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("armadel");
  w.texto(armadel::VERSION);
  w.clave("arquitectura");
  w.texto(ARQUITECTURA);
  w.clave("escritorio");
  w.texto(VERSION_ESCRITORIO);
  w.clave("formatos");
  w.empezar_lista();
  for (auto f : FORMATOS_DELIMITADOS) w.texto(f);
  w.terminar_lista();
  w.clave("formatosEnteros");
  w.empezar_lista();
  for (auto f : FORMATOS_ENTEROS) w.texto(f);
  w.terminar_lista();
  w.clave("llavero");
  w.booleano(true);
  w.clave("nucleo");
  w.texto(nucleo::VERSION);
  w.clave("so");
  w.texto(SISTEMA);
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

// Maps the page's theme names to armadel's, with "auto" becoming Tema::sistema. Any other name, a
// different case such as "Claro" included, is refused before the window is touched.
Contestacion zr_tema(Peticion& p) {
  std::string tema = p.args.texto("tema");
  armadel::Tema elegido;
  if (tema == "claro") {
    elegido = armadel::Tema::claro;
  } else if (tema == "oscuro") {
    elegido = armadel::Tema::oscuro;
  } else if (tema == "auto") {
    elegido = armadel::Tema::sistema;
  } else {
    return armadel::Respuesta::fallo(tema_desconocido(tema));
  }
  // The theme is set on the window that made the call, and a failure from fijar_tema is passed on
  // unchanged.
  if (auto r = p.app.fijar_tema(p.llamada.ventana, elegido); !r) return armadel::Respuesta::fallo(r.error());
  return armadel::Respuesta::nulo();
}

}  // namespace zurvo
