#include "base/descriptor.hpp"

#include <sys/socket.h>

namespace base {

Resultado<void> escribir_entero(int fd, std::string_view datos) {
  // send says ENOTSOCK at once for anything that is not a socket, which then
  // gets plain writes.
  bool socket = true;
  while (!datos.empty()) {
    ssize_t n = socket ? ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL) : ::write(fd, datos.data(), datos.size());
    if (n < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Resultado<void>::fallo(texto_error_os(errno));
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace base
