#include "lector_de_peticion.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace zurvo {

bool LectorDePeticion::recibir(int fd, std::vector<char>& trozo) {
  while (leidos_.size() < ACCESO_PETICION_MAX) {
    ssize_t n = recv(fd, trozo.data(), ACCESO_PETICION_MAX - leidos_.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) return true;
    // Only the new bytes and the three before them can complete the blank
    // line, so a peer that sends a byte at a time costs no more than one
    // that sends all at once.
    std::size_t desde = leidos_.size() < 3 ? 0 : leidos_.size() - 3;
    leidos_.append(trozo.data(), static_cast<std::size_t>(n));
    if (std::string_view(leidos_).find("\r\n\r\n", desde) != std::string_view::npos) return true;
  }
  return true;
}

}  // namespace zurvo
