#pragma once
// The host's commands read their arguments with the one decoder below the framework.

#include "base/argumentos.hpp"

namespace zurvo {

using base::Argumentos;
using base::describir_inesperado;
using base::ErrorArgumento;
using base::tipo_invalido;

}  // namespace zurvo
