#pragma once
// The application context: everything that configures the program, fixed at build
// time and built once at start-up.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "armadel/permisos.hpp"
#include "armadel/recursos.hpp"

namespace armadel {

struct ConfigVentana {
  std::string label;
  std::string title;
  std::string url;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool visible = true, focus = true;
  bool fullscreen = false, maximized = false, always_on_top = false, transparent = false;
  std::optional<std::string> theme;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
};

struct VersionSemantica {
  uint64_t mayor = 0, menor = 0, parche = 0;
  std::string pre, build;
  static std::optional<VersionSemantica> analizar(std::string_view texto);
  bool operator<(const VersionSemantica& o) const;
  bool operator==(const VersionSemantica& o) const = default;
};

struct InfoPaquete {
  std::string nombre;
  VersionSemantica version;
  std::string autores;
  std::string descripcion;
  std::string nombre_paquete;
};

struct Icono {
  uint32_t ancho = 0, alto = 0;
  std::vector<uint8_t> rgba;
};

struct ConfigActualizador {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  std::string install_mode_windows;
};

struct Configuracion {
  std::string identificador;
  std::string nombre_producto;
  std::string nombre_programa;  // the program's name for the desktop
  std::string esquema;          // the app scheme: pages are served at <esquema>://localhost/
  std::string version;
  std::vector<ConfigVentana> ventanas;
  std::string politica;  // the configured content security policy
  bool puente_global = true;
  // Kept as configured; nothing in the built program reads these three.
  std::string servidor_desarrollo;
  std::string directorio_frontal;
  std::vector<std::string> iconos;
  ConfigActualizador actualizador;

  // The app pages' origin; every app page's address begins with origen() + "/".
  std::string origen() const { return esquema + "://localhost"; }
};

// The page scripts that run before the page's own, in order.
struct ScriptsPuente {
  std::string marco;  // the framework's global bridge
  std::string dialogo;
  std::string proceso;
  std::string actualizador;
};

struct Contexto {
  Configuracion config;
  ConjuntoRecursos recursos;
  Icono icono;
  InfoPaquete paquete;
  TablaPermisos permisos;
  ScriptsPuente scripts;
};

}  // namespace armadel
