// zr-orden: the headless driver (driver_orden.hpp tells its lines and its one-shot form).

#include <memory>

#include "driver_orden.hpp"
#include "salida_orden.hpp"

int main(int argc, char** argv) {
  return zurvo::principal_zr_orden(argc, argv,
                                   [] { return std::make_unique<armadel::AplicacionHeadless>(zurvo::escribir_linea); });
}
