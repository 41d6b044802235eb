#include "esperar_vuelta.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <list>
#include <optional>
#include <vector>

#include "base/error_os.hpp"
#include "consulta_de_acceso.hpp"
#include "lector_de_peticion.hpp"
#include "paginas_de_acceso.hpp"

namespace zurvo {

namespace {

constexpr const char* SIN_ENTRADA = "No hay ninguna entrada en curso.";
constexpr const char* SIN_RESPUESTA = "Han pasado más de diez minutos sin respuesta.";
constexpr const char* ESCUCHA_FALLIDA = "la escucha local falló: ";

std::string error_os() { return base::texto_error_os(errno); }

// Answers one loopback connection on what it sent: 200 when found, 404 when
// not. The caller closes the connection. A failed write is ignored: the
// browser may have gone already. The connection does not block; the answer
// fits its send buffer, which holds nothing before it.
std::optional<std::string> servir(int conexion, std::string_view peticion) {
  auto consulta = consulta_de(peticion);
  (void)base::escribir_entero(conexion, respuesta_de_acceso(consulta.has_value()));
  return consulta;
}

using Reloj = std::chrono::steady_clock;
using Vuelta = base::Resultado<std::string>;
// How one look ends the wait, when it does: the query or the failure.
using Desenlace = std::optional<Vuelta>;

// A loopback peer being read.
struct Par {
  Par(base::Descriptor c, Reloj::time_point h, uint64_t m) : conexion(std::move(c)), hasta(h), mirada(m) {}
  base::Descriptor conexion;
  LectorDePeticion lector;
  Reloj::time_point hasta;  // its own time in all, never past the wait's deadline
  uint64_t mirada;          // the look that accepted it
};

// One wait on a listener that is already non-blocking. Each look at the
// listener and the peers (one poll) reads whatever arrived, answers the peers
// whose request is complete or whose time is up, and accepts what the listener
// queued, so an idle or slow peer holds up nobody else. Peers still held when
// the wait ends are closed unanswered.
class EsperaDeVuelta {
 public:
  EsperaDeVuelta(int escucha, Reloj::duration espera, Reloj::duration por_par)
      : escucha_(escucha), limite_(Reloj::now() + espera), por_par_(por_par), trozo_(ACCESO_PETICION_MAX) {}

  Vuelta correr() {
    for (;; ++mirada_) {
      if (auto d = mirar()) return std::move(*d);
      if (auto d = leer_pares()) return std::move(*d);
      const auto ahora = Reloj::now();
      if (auto d = cortar_vencidos(ahora)) return std::move(*d);
      if (ahora >= limite_) return Vuelta::fallo(SIN_RESPUESTA);
      if (vistas_[0].revents != 0) {
        if (auto d = aceptar()) return std::move(*d);
      }
    }
  }

 private:
  // Waits until the listener or a peer has something, or the next time is up.
  Desenlace mirar() {
    vistas_.clear();
    vistas_.push_back({escucha_, POLLIN, 0});
    Reloj::time_point proxima = limite_;
    for (const Par& p : pares_) {
      vistas_.push_back({p.conexion.fd(), POLLIN, 0});
      proxima = std::min(proxima, p.hasta);
    }
    auto resto = std::chrono::ceil<std::chrono::milliseconds>(proxima - Reloj::now()).count();
    int plazo = static_cast<int>(std::clamp<decltype(resto)>(resto, 0, INT_MAX));
    if (poll(vistas_.data(), vistas_.size(), plazo) < 0) {
      if (errno != EINTR) return Vuelta::fallo(ESCUCHA_FALLIDA + error_os());
      for (pollfd& v : vistas_) v.revents = 0;
    }
    return std::nullopt;
  }

  // Reads the peers that sent something; a complete request is answered.
  Desenlace leer_pares() {
    std::size_t i = 1;
    for (auto p = pares_.begin(); p != pares_.end(); ++i) {
      if (vistas_[i].revents == 0 || !p->lector.recibir(p->conexion.fd(), trozo_)) {
        ++p;
        continue;
      }
      if (auto d = despedir(p++)) return d;
    }
    return std::nullopt;
  }

  // A peer whose time is up is answered on what it sent by then; at the
  // wait's deadline, every peer's time is up.
  Desenlace cortar_vencidos(Reloj::time_point ahora) {
    for (auto p = pares_.begin(); p != pares_.end();) {
      if (p->hasta > ahora) {
        ++p;
        continue;
      }
      if (auto d = despedir(p++)) return d;
    }
    return std::nullopt;
  }

  // Accepts every connection the listener holds. With ACCESO_PARES_MAX peers
  // held, the one held longest is answered on what it sent and closed to make
  // room; a peer is looked at once before it can be made to, so when every
  // peer held came in at this look the rest stay queued for the next.
  Desenlace aceptar() {
    for (;;) {
      if (pares_.size() >= ACCESO_PARES_MAX && pares_.front().mirada == mirada_) return std::nullopt;
      sockaddr_storage dir{};
      socklen_t largo = sizeof dir;
      base::Descriptor conexion(
          accept4(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!conexion) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        return Vuelta::fallo(ESCUCHA_FALLIDA + error_os());
      }
      if (dir.ss_family != AF_INET && dir.ss_family != AF_INET6) {
        return Vuelta::fallo(ESCUCHA_FALLIDA + base::texto_error_os(EAFNOSUPPORT));
      }
      // A peer off loopback is closed without a byte written.
      if (!par_en_bucle_local(dir)) continue;
      if (pares_.size() >= ACCESO_PARES_MAX) {
        if (auto d = despedir(pares_.begin())) return d;
      }
      pares_.emplace_back(std::move(conexion), std::min(limite_, Reloj::now() + por_par_), mirada_);
    }
  }

  // Answers the peer on what it sent, closes it, and ends the wait when found.
  Desenlace despedir(std::list<Par>::iterator p) {
    auto consulta = servir(p->conexion.fd(), p->lector.peticion());
    pares_.erase(p);
    if (consulta) return Vuelta(std::move(*consulta));
    return std::nullopt;
  }

  const int escucha_;
  const Reloj::time_point limite_;
  const Reloj::duration por_par_;
  std::vector<char> trozo_;
  std::list<Par> pares_;
  std::vector<pollfd> vistas_;
  uint64_t mirada_ = 0;
};

}  // namespace

bool par_en_bucle_local(const sockaddr_storage& dir) {
  if (dir.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(dir);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (dir.ss_family != AF_INET6) return false;
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(dir).sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

base::Resultado<std::string> esperar_vuelta(EscuchasDeAcceso& escuchas, uint16_t puerto,
                                            std::chrono::steady_clock::duration espera,
                                            std::chrono::steady_clock::duration por_par) {
  auto tomada = escuchas.tomar(puerto);
  if (!tomada) return Vuelta::fallo(tomada.error());
  base::Descriptor escucha = std::move(tomada).valor();
  if (!escucha) return Vuelta::fallo(SIN_ENTRADA);

  int no_bloqueante = 1;
  if (ioctl(escucha.fd(), FIONBIO, &no_bloqueante) != 0) return Vuelta::fallo(error_os());
  return EsperaDeVuelta(escucha.fd(), espera, por_par).correr();
}

}  // namespace zurvo
