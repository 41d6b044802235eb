#pragma once
// The file operations the commands share, each failure as the system's text
// "{} (os error {})".

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/resultado.hpp"

namespace zurvo {

// An open file descriptor, closed when it goes.
class Archivo {
 public:
  // Opens for reading. A FIFO does not block the open (O_NONBLOCK), and the
  // descriptor is back in blocking mode once open.
  static nucleo::Resultado<Archivo> abrir(const std::string& ruta);
  // The same, for a folder (O_DIRECTORY).
  static nucleo::Resultado<Archivo> abrir_carpeta(const std::string& ruta);
  // openat(2) relative to the folder `carpeta` with `flags` (O_CLOEXEC and
  // O_NONBLOCK added, O_NONBLOCK cleared again once open).
  static nucleo::Resultado<Archivo> abrir_en(const Archivo& carpeta, const std::string& nombre, int flags,
                                             mode_t modo = 0);

  // Takes over a descriptor the caller opened.
  explicit Archivo(int fd) : fd_(fd) {}
  Archivo(Archivo&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Archivo& operator=(Archivo&& o) noexcept;
  ~Archivo();

  int fd() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int soltar() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Clears O_NONBLOCK.
  nucleo::Resultado<void> bloqueante() const;
  // The status of the open file.
  nucleo::Resultado<struct stat> estado() const;
  // The size of the open file.
  nucleo::Resultado<uint64_t> tam() const;
  // Where the open file lies now, as the kernel names it (/proc/self/fd).
  nucleo::Resultado<std::string> ruta_real() const;
  // Sets the position from the start of the file.
  nucleo::Resultado<void> situar(uint64_t desde) const;
  // One read call of up to n bytes: the count read (0 at the end of the file).
  nucleo::Resultado<size_t> leer(uint8_t* destino, size_t n) const;
  // Reads from the current position to the end of the file, or until more than
  // `limite` bytes are in (the content then holds limite + 1 bytes, never more).
  // `previsto` only sizes the first reservation.
  nucleo::Resultado<std::string> leer_hasta(uint64_t limite, uint64_t previsto) const;

 private:
  static nucleo::Resultado<Archivo> de_open(int fd);
  int fd_;
};

// Writes all of `contenido` to a descriptor the caller opened, then closes it.
// The caller holds an armadel::fin::Escritura from before it changed the file
// (created or truncated it), so the end of the run never leaves it cut short.
nucleo::Resultado<void> escribir_y_cerrar(int fd, std::string_view contenido);

// Creates the file or truncates it, and writes every byte. Once the end of the
// run has begun, an existing file is left as it was.
nucleo::Resultado<void> escribir_todo(const std::string& ruta, std::string_view contenido);

}  // namespace zurvo
