#pragma once
// The set of paths the user granted (through a dialog or a drop), and the check
// every path-taking command makes before it touches the file system.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "archivo.hpp"
#include "armadel/aplicacion.hpp"
#include "base/resultado.hpp"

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

// Whether what `a` opened is the file at `ruta` itself, as the kernel names it
// now: a link swapped in on the way to it, or a component that became a link,
// makes it another file.
bool es_la_autorizada(const Archivo& a, std::string_view ruta);

// A path-only handle on `ruta`, a path esta_autorizada gave, proved with
// es_la_autorizada: nothing is opened, so a file that is not the granted one
// (a FIFO or a device included) feels nothing. The system's text when the path
// leads nowhere; NO_AUTORIZADA when it leads to another file.
base::Resultado<Archivo> senalar_autorizada(const std::string& ruta);

// senalar_autorizada, then the file opened for reading (a FIFO waits for its
// writer, see Archivo::esperar_escritor).
base::Resultado<Archivo> abrir_autorizada(const std::string& ruta);

// A granted folder, held open: the files in it are reached through its
// descriptor, and one that lies outside the folder once opened (through a link
// leaving it) is neither read nor written.
class CarpetaAutorizada {
 public:
  // Nothing when `carpeta` is not the folder at `ruta` (see es_la_autorizada).
  static std::optional<CarpetaAutorizada> probar(Archivo carpeta, std::string_view ruta);

  // A path-only handle on the file `nombre` leads to, links followed, so that
  // it can be examined before anything opens it; the system's text when it
  // cannot be reached, that of EACCES when it lies outside the folder.
  base::Resultado<Archivo> senalar(const std::string& nombre) const;
  // Writes `contenido` whole as the file `nombre` leads to, through links
  // within the folder, a link to nothing included (its target is made): by
  // reemplazar_al_lado, or in place where that cannot be done. A file outside
  // is refused with the system's text of EACCES, a link to nothing outside (or
  // to nowhere a file can be made) with that of EEXIST.
  base::Resultado<void> escribir(const std::string& nombre, std::string_view contenido) const;

 private:
  explicit CarpetaAutorizada(Archivo carpeta) : carpeta_(std::move(carpeta)) {}
  // Whether `a` lies inside the folder, or also is the folder itself.
  bool dentro(const Archivo& a, bool o_ella_misma = false) const;

  Archivo carpeta_;
};

// The window-event handler: grants every path of a completed drop, in order.
void autorizar_soltados(armadel::Aplicacion& app, const std::string& ventana, const armadel::EventoVentana& e);

}  // namespace zurvo
