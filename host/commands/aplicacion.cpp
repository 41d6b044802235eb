// The host's own commands: its record, and the window's appearance.

#include <string>

#include "nucleo/json.hpp"
#include "armadel/version.hpp"
#include "nucleo/version.hpp"
#include "ordenes.hpp"
#include "ajustes.hpp"

namespace zurvo {

namespace {

constexpr const char* FORMATOS[] = {"csv", "tsv", "txt", "psv", "tab", "dat"};
constexpr const char* FORMATOS_ENTEROS[] = {"xlsx", "xlsm",    "xltx",  "xltm",    "dta", "sav", "rds",
                                            "json", "fwf",     "asc",   "parquet", "arrow", "feather", "ipc"};

std::string tema_desconocido(const std::string& tema) {
  return "«" + tema + "» no es un tema de Zurvo (auto, claro, oscuro).";
}

}  // namespace

Contestacion zr_info(Peticion&) {
  std::string out;
  nucleo::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("armadel");
  w.texto(armadel::VERSION);
  w.clave("arquitectura");
  w.texto(ARQUITECTURA);
  w.clave("escritorio");
  w.texto(VERSION_ESCRITORIO);
  w.clave("formatos");
  w.empezar_lista();
  for (const char* f : FORMATOS) w.texto(f);
  w.terminar_lista();
  w.clave("formatosEnteros");
  w.empezar_lista();
  for (const char* f : FORMATOS_ENTEROS) w.texto(f);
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
  if (auto error = p.app.fijar_tema(p.llamada.ventana, elegido)) return armadel::Respuesta::fallo(*error);
  return armadel::Respuesta::nulo();
}

}  // namespace zurvo
