#pragma once
// The set of paths the user granted (through a dialog or a drop), and the check
// every path-taking command makes before it touches the file system.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <optional>

#include "armadel/aplicacion.hpp"

namespace zurvo {

inline constexpr const char* NO_AUTORIZADA =
    "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana.";
inline constexpr std::size_t AUTORIZADAS_MAX = 512;

class Autorizadas {
 public:
  // The path to work on (its canonical form, or the text unchanged when it does
  // not resolve), or nothing when the path is refused (answer NO_AUTORIZADA).
  std::optional<std::string> esta_autorizada(std::string_view ruta) const;
  // Grants a path; never fails, never reports.
  void autorizar(std::string_view ruta);

  std::size_t tam() const;
  // Tests reach the state a failed holder leaves behind through it.
  friend struct EstadoDePrueba;

 private:
  mutable std::mutex m_;
  bool inutilizable_ = false;
  std::unordered_set<std::string> rutas_;  // each entry in por_componentes form
};

// Either the canonical path when the file system resolves it, or the text unchanged.
std::string canonicalizar(std::string_view ruta);
// Equal paths by components: doubled and trailing separators and inner "."
// components do not count.
std::string por_componentes(std::string_view ruta);

// The window-event handler: grants every path of a completed drop, in order.
void autorizar_soltados(armadel::Aplicacion& app, const std::string& ventana, const armadel::EventoVentana& e);

}  // namespace zurvo
