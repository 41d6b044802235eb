#pragma once
// The file operations the commands share, each failure as the system's text
// "{} (os error {})".

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/descriptor.hpp"
#include "base/resultado.hpp"

namespace zurvo {

// How often a wait for a FIFO's writer looks whether the end of the run has begun.
inline constexpr std::chrono::milliseconds ESPERA_ESCRITOR_PASO{50};

// An open file, closed when it goes.
class Archivo {
 public:
  // Opens for reading, in blocking mode. A FIFO is read as any reader of a pipe
  // reads it: the open waits for its writer (see esperar_escritor).
  static base::Resultado<Archivo> abrir(const std::string& ruta);
  // The same, for a folder (O_DIRECTORY).
  static base::Resultado<Archivo> abrir_carpeta(const std::string& ruta);
  // A path-only handle (O_PATH) on `ruta`, links followed: it names the file
  // without opening it, so a FIFO or a device feels nothing.
  static base::Resultado<Archivo> senalar(const std::string& ruta);

  // Takes over a descriptor the caller opened.
  explicit Archivo(int fd) : fd_(fd) {}
  explicit Archivo(base::Descriptor fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.fd(); }
  // Gives the descriptor up to the caller.
  base::Descriptor soltar() { return std::move(fd_); }
  // Clears O_NONBLOCK.
  base::Resultado<void> bloqueante() const;
  // Opens anew, for reading, the file this descriptor names (a path-only handle
  // too), as abrir does: the same file whatever its path names meanwhile.
  base::Resultado<Archivo> reabrir_para_leer() const;
  // Opens anew, for writing and without blocking (a FIFO with no reader fails
  // with ENXIO's text), the file this descriptor names; blocking once open.
  base::Resultado<Archivo> reabrir_para_escribir() const;
  // For a FIFO open for reading without blocking: waits until a writer has come
  // (it wrote, or it came and went), on the calling thread, looking every
  // ESPERA_ESCRITOR_PASO whether the end of the run has begun (then EINTR's
  // text). Anything that is not a FIFO returns at once.
  base::Resultado<void> esperar_escritor() const;
  // The status of the open file.
  base::Resultado<struct stat> estado() const;
  // The size of the open file.
  base::Resultado<uint64_t> tam() const;
  // Where the open file lies now, as the kernel names it (/proc/self/fd).
  base::Resultado<std::string> ruta_real() const;
  // Sets the position from the start of the file.
  base::Resultado<void> situar(uint64_t desde) const;
  // One read call of up to n bytes: the count read (0 at the end of the file).
  base::Resultado<size_t> leer(uint8_t* destino, size_t n) const;
  // Reads from the current position to the end of the file, or until more than
  // `limite` bytes are in (the content then holds limite + 1 bytes, never more).
  // `previsto` only sizes the first reservation.
  base::Resultado<std::string> leer_hasta(uint64_t limite, uint64_t previsto) const;

 private:
  static base::Resultado<Archivo> de_open(int fd);
  // de_open after esperar_escritor.
  static base::Resultado<Archivo> de_open_para_leer(int fd);
  base::Descriptor fd_;
};

// Writes all of `contenido` to a file the caller opened, then closes it: a
// failure of the close (the last bytes not taken) is the write's failure.
// The caller holds an armadel::fin::Escritura from before it changed the file
// (created or truncated it), so the end of the run never leaves it cut short.
base::Resultado<void> escribir_y_cerrar(base::Descriptor fd, std::string_view contenido);

// Creates the file or truncates it, and writes every byte. Once the end of the
// run has begun, an existing file is left as it was.
base::Resultado<void> escribir_todo(const std::string& ruta, std::string_view contenido);

// Where a write lands once symbolic links are followed: the folder that holds
// the file (a path-only handle), the file's name in it, and the file itself
// (a path-only handle that does not follow a link) when it exists.
struct Destino {
  Archivo carpeta;
  std::string nombre;
  std::optional<Archivo> actual;
};

// Follows `ruta` (relative to the folder `desde`, the working folder when it is
// null, or absolute) to the file a write to it would change, link after link,
// with path-only handles only: nothing on the way is opened. The system's text
// when a folder on the way is missing or the links go round in a circle.
base::Resultado<Destino> seguir_destino(const Archivo* desde, std::string_view ruta);

// How reemplazar_al_lado left things.
enum class Reemplazo {
  hecho,     // the file holds the new content
  en_sitio,  // nothing changed: this destination is written in place (see below)
};

// Makes `contenido` the whole of the regular file `nombre` in `carpeta`
// without ever leaving it half written: the bytes go into a new file beside
// it, which is flushed to disk (fsync), given the old file's owner and
// permissions, and renamed over it. A new file appears whole or not at all.
// `actual` is the status of the file there now, or nullptr when there is none.
// A failure leaves the old file as it was and no new file behind, the end of
// the run included (the caller holds an armadel::fin::Escritura).
// en_sitio, having changed nothing, when that cannot be done: the file is not
// a regular one (a FIFO, a device), it has other names (hard links), its owner
// cannot be given to a new file, or the folder takes no new file.
base::Resultado<Reemplazo> reemplazar_al_lado(const Archivo& carpeta, const std::string& nombre,
                                              const struct stat* actual, std::string_view contenido);

// A save to a path the user chose: reemplazar_al_lado on the file the path
// leads to (a link keeps pointing where it did), or escribir_todo where that
// cannot be done.
base::Resultado<void> guardar_reemplazando(const std::string& ruta, std::string_view contenido);

}  // namespace zurvo
