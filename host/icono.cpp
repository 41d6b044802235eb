#include "icono.hpp"

extern "C" const uint8_t zurvo_icono_rgba[];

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

}  // namespace zurvo
