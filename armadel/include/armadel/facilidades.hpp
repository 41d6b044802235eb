#pragma once
// The framework's facilities: events (always present), native dialogs, process
// control and the updater (registered by the application).

#include <memory>

#include "armadel/aplicacion.hpp"

namespace armadel {

class FacilidadEventos : public Facilidad {
 public:
  std::vector<std::string> areas() const override;
  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view area, std::string_view comando) override;
};

// The core queries of the application, its windows and webviews (always present).
std::unique_ptr<Facilidad> facilidad_consultas();

std::unique_ptr<Facilidad> facilidad_dialogos();
std::unique_ptr<Facilidad> facilidad_proceso();
std::unique_ptr<Facilidad> facilidad_actualizador();

// Keeps the program's arguments so that a relaunch can start it again.
void recordar_argumentos(int argc, char** argv);
// The running program's path as read at start (the file a relaunch executes
// and an update replaces); empty before recordar_argumentos.
const std::string& ruta_del_programa();

}  // namespace armadel
