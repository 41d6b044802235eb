#pragma once
// Every command of the table, one family per file of this folder.

#include "../peticion.hpp"

namespace zurvo {

// aplicacion.cpp
Contestacion zr_info(Peticion& p);
Contestacion zr_tema(Peticion& p);

// proyecto.cpp
Contestacion zr_carpeta_elegir(Peticion& p);
Contestacion zr_carpeta_abrir(Peticion& p);
Contestacion zr_proyecto_leer(Peticion& p);
Contestacion zr_proyecto_escribir(Peticion& p);

// correr.cpp
Contestacion zr_correr(Peticion& p);

}  // namespace zurvo
