#include "icono.hpp"

extern "C" const uint8_t zurvo_icono_rgba[];
extern "C" void zurvo_iconos_register_resource(void);

namespace zurvo {

namespace {
constexpr uint32_t LADO = 32;
}

armadel::Icono icono_de_ventana() {
  armadel::Icono i;
  i.ancho = LADO;
  i.alto = LADO;
  i.rgba.assign(zurvo_icono_rgba, zurvo_icono_rgba + LADO * LADO * 4);
  return i;
}

void registrar_iconos() {
  // Registering the same resource twice would link it into GLib's list twice.
  static const bool registrados = (zurvo_iconos_register_resource(), true);
  (void)registrados;
}

}  // namespace zurvo
