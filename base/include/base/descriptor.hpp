#pragma once
// The one owner of a file descriptor: a file, a pipe end, a socket, a memfd, a
// process descriptor. Header-only, so that the web-process extension, which
// links nothing of base, holds its descriptors the same way.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "base/error_os.hpp"
#include "base/resultado.hpp"

namespace base {

// An open descriptor, closed once, when its holder goes or cerrar() is called.
// Move-only; an empty holder (-1) closes nothing.
class Descriptor {
 public:
  Descriptor() = default;
  // Takes over `fd` (a negative one: nothing).
  explicit Descriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(o.soltar()) {}
  Descriptor& operator=(Descriptor&& o) noexcept {
    if (this != &o) {
      descartar();
      fd_ = o.soltar();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { descartar(); }

  int fd() const { return fd_; }
  bool abierto() const { return fd_ >= 0; }
  explicit operator bool() const { return abierto(); }

  // Gives the descriptor up: whoever gets it closes it (or hands it to an API
  // that takes it).
  int soltar() noexcept { return std::exchange(fd_, -1); }

  // Closes now, for a caller that must know the close went well (a written
  // file whose last bytes may fail there). Linux releases the number even when
  // close is interrupted, so EINTR is no failure. Holds nothing afterwards.
  Resultado<void> cerrar() {
    if (fd_ < 0) return {};
    if (::close(soltar()) != 0 && errno != EINTR) return Resultado<void>::fallo(texto_error_os(errno));
    return {};
  }

 private:
  void descartar() noexcept {
    if (fd_ >= 0) ::close(soltar());
  }

  int fd_ = -1;
};

// Both ends of a pipe.
struct Tubo {
  Descriptor lectura;
  Descriptor escritura;
};

// A new pipe; `opciones` as pipe2 takes them (O_CLOEXEC, O_NONBLOCK).
inline Resultado<Tubo> abrir_tubo(int opciones = O_CLOEXEC) {
  int p[2];
  if (::pipe2(p, opciones) != 0) return Resultado<Tubo>::fallo(texto_error_os(errno));
  return Tubo{Descriptor(p[0]), Descriptor(p[1])};
}

// Writes every byte of `datos` to `fd` (a file, a pipe or a socket), going on
// after short and interrupted writes; the system's text of the write that
// failed. A socket whose peer has gone fails with EPIPE's text instead of
// raising SIGPIPE.
Resultado<void> escribir_entero(int fd, std::string_view datos);

}  // namespace base
