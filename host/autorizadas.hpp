#pragma once
// The set of paths the user granted (through a dialog or a drop), and the check
// every path-taking command makes before it touches the file system.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <optional>

#include "archivo.hpp"
#include "armadel/aplicacion.hpp"
#include "nucleo/resultado.hpp"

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

// Opens `ruta`, a path esta_autorizada gave, for reading, and proves it with
// es_la_autorizada. The system's text when the open fails; NO_AUTORIZADA when
// the file opened is another one (it is closed unread).
nucleo::Resultado<Archivo> abrir_autorizada(const std::string& ruta);

// A granted folder, held open: the files in it are reached through its
// descriptor, and one that lies outside the folder once opened (through a link
// leaving it) is neither read nor written.
class CarpetaAutorizada {
 public:
  // Nothing when `carpeta` is not the folder at `ruta` (see es_la_autorizada).
  static std::optional<CarpetaAutorizada> probar(Archivo carpeta, std::string_view ruta);

  // `nombre` opened for reading; the system's text when that fails, that of
  // EACCES when the file lies outside the folder.
  nucleo::Resultado<Archivo> abrir_para_leer(const std::string& nombre) const;
  // Writes `contenido` whole into `nombre`: an existing file (through a link
  // within the folder too) is truncated in place once it is known to lie inside,
  // a new one is created directly in the folder; a link to nothing is not
  // followed. The system's text of EACCES for a file outside.
  nucleo::Resultado<void> escribir(const std::string& nombre, std::string_view contenido) const;

 private:
  explicit CarpetaAutorizada(Archivo carpeta) : carpeta_(std::move(carpeta)) {}
  bool dentro(const Archivo& a) const;
  // openat of `nombre` that never lands outside the folder: the descriptor, or
  // -1 with errno (EACCES for a file outside).
  int abrir_dentro(const std::string& nombre, int flags) const;

  Archivo carpeta_;
};

// The window-event handler: grants every path of a completed drop, in order.
void autorizar_soltados(armadel::Aplicacion& app, const std::string& ventana, const armadel::EventoVentana& e);

}  // namespace zurvo
