#pragma once
// Every command of the table, one family per file of this folder.

#include "../peticion.hpp"

namespace zurvo {

// aplicacion.cpp
Contestacion zr_info(Peticion& p);
Contestacion zr_tema(Peticion& p);

// llavero.cpp
Contestacion zr_llavero(Peticion& p);
Contestacion zr_clave_leer(Peticion& p);
Contestacion zr_clave_guardar(Peticion& p);
Contestacion zr_clave_borrar(Peticion& p);

// acceso.cpp
Contestacion zr_acceso_escuchar(Peticion& p);
Contestacion zr_acceso_abrir(Peticion& p);
Contestacion zr_acceso_esperar(Peticion& p);

}  // namespace zurvo
