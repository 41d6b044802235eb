#pragma once

#include "base/resultado.hpp"

namespace nucleo {

using base::Resultado;

}  // namespace nucleo
