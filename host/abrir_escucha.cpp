#include "abrir_escucha.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "base/error_os.hpp"

namespace zurvo {

namespace {

constexpr const char* ESCUCHA_NO_ABIERTA = "no se pudo abrir la escucha local: ";

std::string error_os() { return base::texto_error_os(errno); }

}  // namespace

base::Resultado<uint16_t> abrir_escucha(EscuchasDeAcceso& escuchas) {
  using R = base::Resultado<uint16_t>;
  base::Descriptor escucha(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!escucha) return R::fallo(ESCUCHA_NO_ABIERTA + error_os());
  int uno = 1;
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes bind pick a free port, so the real one has to be read back with getsockname
  // before it can be returned or registered.
  dir.sin_port = 0;
  if (setsockopt(escucha.fd(), SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno) != 0 ||
      bind(escucha.fd(), reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0 ||
      listen(escucha.fd(), ACCESO_COLA) != 0) {
    return R::fallo(ESCUCHA_NO_ABIERTA + error_os());
  }
  sockaddr_in local{};
  socklen_t largo = sizeof local;
  if (getsockname(escucha.fd(), reinterpret_cast<sockaddr*>(&local), &largo) != 0) return R::fallo(error_os());
  uint16_t puerto = ntohs(local.sin_port);
  // The listener is moved into the registry, which owns it from here on; a refusal from the
  // registry is passed on as this call's failure.
  if (auto r = escuchas.registrar(puerto, std::move(escucha)); !r) return R::fallo(r.error());
  return puerto;
}

}  // namespace zurvo
