#pragma once
// Opening the loopback listener of a sign-in.

#include <cstdint>

#include "base/resultado.hpp"
#include "escuchas_de_acceso.hpp"

namespace zurvo {

inline constexpr int ACCESO_COLA = 128;

// Opens a listener on 127.0.0.1 on a port the system chooses and registers it.
base::Resultado<uint16_t> abrir_escucha(EscuchasDeAcceso& escuchas);

}  // namespace zurvo
