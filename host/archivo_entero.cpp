/*
 * Reads a caller-opened descriptor to its end, or writes a whole buffer to one, retrying
 * signal-interrupted calls and closing the descriptor on every path; a failure is answered as its
 * errno.
 */
#include "archivo_entero.hpp"

#include <unistd.h>

#include <cerrno>

namespace zurvo {

std::optional<int> leer_y_cerrar(int fd, std::string& contenido) {
  char bloque[65536];
  for (;;) {
    ssize_t n = read(fd, bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      int e = errno;
      close(fd);
      return e;
    }
    if (n == 0) break;
    contenido.append(bloque, static_cast<std::size_t>(n));
  }
  close(fd);
  return std::nullopt;
}

std::optional<int> escribir_y_cerrar(int fd, std::string_view contenido) {
  while (!contenido.empty()) {
    ssize_t n = write(fd, contenido.data(), contenido.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return e;
    }
    // A short write drops only the bytes taken; the loop sends the rest.
    contenido.remove_prefix(static_cast<std::size_t>(n));
  }
  // A failed close counts as a failed write, except EINTR.
  if (close(fd) != 0 && errno != EINTR) return errno;
  return std::nullopt;
}

}  // namespace zurvo
