#pragma once
// Every command of the table, one family per file of this folder.

#include <cstdint>
#include <optional>
#include <string>

#include "../peticion.hpp"
#include "base/resultado.hpp"

namespace zurvo {

// aplicacion.cpp
Contestacion zr_info(Peticion& p);
Contestacion zr_tema(Peticion& p);

// dialogos.cpp
Contestacion zr_elegir_archivo(Peticion& p);
Contestacion zr_abrir_texto(Peticion& p);
Contestacion zr_guardar_texto(Peticion& p);
Contestacion zr_guardar_bytes(Peticion& p);

// bytes.cpp
Contestacion zr_bloque(Peticion& p);
Contestacion zr_leer_bytes(Peticion& p);
armadel::Respuesta leer_bloque(const std::string& ruta, uint64_t desde, uint64_t tam);
armadel::Respuesta leer_entero(const std::string& ruta);

// huella.cpp
Contestacion zr_huella(Peticion& p);

// abrir.cpp
Contestacion zr_abrir(Peticion& p);
// The open's reply. When the channel takes pieces ahead, each column's sample
// goes to the page as soon as it is full, while the rest of the file is read.
armadel::Respuesta leer_y_perfilar(const std::string& ruta, std::optional<uint64_t> muestra_max,
                                   armadel::Aplicacion& app, const armadel::Respondedor& respondedor);

// llavero.cpp
Contestacion zr_llavero(Peticion& p);
Contestacion zr_clave_leer(Peticion& p);
Contestacion zr_clave_guardar(Peticion& p);
Contestacion zr_clave_borrar(Peticion& p);

// acceso.cpp
Contestacion zr_acceso_escuchar(Peticion& p);
Contestacion zr_acceso_abrir(Peticion& p);
Contestacion zr_acceso_esperar(Peticion& p);
// proyecto.cpp
Contestacion zr_carpeta_elegir(Peticion& p);
Contestacion zr_carpeta_abrir(Peticion& p);
Contestacion zr_proyecto_leer(Peticion& p);
Contestacion zr_proyecto_escribir(Peticion& p);

// correr.cpp
Contestacion zr_correr(Peticion& p);

}  // namespace zurvo
