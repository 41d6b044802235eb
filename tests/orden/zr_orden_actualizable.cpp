// zr-orden for the updater's tests: ARMADEL_ACTUALIZADOR_FEED and
// ARMADEL_ACTUALIZADOR_CLAVE take the place of the configured feed and key.

#include <cstdlib>
#include <memory>

#include "driver_orden.hpp"
#include "salida_orden.hpp"

namespace {

class AplicacionActualizable : public armadel::AplicacionHeadless {
 public:
  using AplicacionHeadless::AplicacionHeadless;

 protected:
  armadel::ConfigActualizador ajustes_actualizador_impl() const override {
    armadel::ConfigActualizador c = contexto().config.actualizador;
    if (const char* feed = std::getenv("ARMADEL_ACTUALIZADOR_FEED")) c.endpoints = {feed};
    if (const char* clave = std::getenv("ARMADEL_ACTUALIZADOR_CLAVE")) c.pubkey = clave;
    return c;
  }
};

}  // namespace

int main(int argc, char** argv) {
  return zurvo::principal_zr_orden(argc, argv,
                                   [] { return std::make_unique<AplicacionActualizable>(zurvo::escribir_linea); });
}
