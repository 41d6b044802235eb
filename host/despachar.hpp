#pragma once
// The command handler: routes a call by its exact name to one of the commands
// of the table, at once on the main thread or as a task of the runtime.

#include "armadel/aplicacion.hpp"
#include "peticion.hpp"

namespace zurvo {

enum class Ejecucion { inmediata, tarea };

using FuncionOrden = Contestacion (*)(Peticion&);

struct EntradaOrden {
  std::string_view nombre;
  Ejecucion ejecucion;
  FuncionOrden funcion;
};

// True when the name is in the table (the call is then answered exactly once);
// false otherwise, and the call is left to the framework.
bool despachar_orden(armadel::Aplicacion& app, armadel::Llamada llamada);

}  // namespace zurvo
