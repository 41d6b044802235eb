#pragma once

#include "base/texto.hpp"

namespace nucleo {

using base::anadir_utf8_con_reemplazo;
using base::es_blanco;
using base::es_utf8_valido;
using base::megas_enteros;
using base::recortar;
using base::utf8_con_reemplazo;

}  // namespace nucleo
