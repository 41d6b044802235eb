// The updater facility.

#include "armadel/facilidades.hpp"

namespace armadel {

namespace {

class FacilidadActualizador : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"updater"}; }
  bool atender(Aplicacion&, const Llamada&, std::string_view, std::string_view) override { return false; }
};

}  // namespace

std::unique_ptr<Facilidad> facilidad_actualizador() { return std::make_unique<FacilidadActualizador>(); }

}  // namespace armadel
