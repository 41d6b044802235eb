#pragma once
// Every command of the table, one family per file of this folder.

#include "../peticion.hpp"

namespace zurvo {

// aplicacion.cpp
Contestacion zr_info(Peticion& p);
Contestacion zr_tema(Peticion& p);

}  // namespace zurvo
