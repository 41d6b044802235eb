#include "acceso.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <list>
#include <memory>
#include <vector>

#include "base/error_os.hpp"
#include "nucleo/texto.hpp"

namespace zurvo {

namespace {

constexpr const char* ESCUCHA_NO_ABIERTA = "no se pudo abrir la escucha local: ";
constexpr const char* SIN_ENTRADA = "No hay ninguna entrada en curso.";
constexpr const char* SIN_RESPUESTA = "Han pasado más de diez minutos sin respuesta.";
constexpr const char* ESCUCHA_FALLIDA = "la escucha local falló: ";

constexpr std::string_view OBJETIVO = "/acceso?";

constexpr std::string_view PAGINA_LISTO =
    "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Zurvo</title><body><h1>Listo</h1>"
    "<p>Ya puedes cerrar esta pestaña y volver a Zurvo.</p>"
    "<p lang=\"en\">Done. You can close this tab and go back to Zurvo.</p></body></html>";
constexpr std::string_view PAGINA_VACIA =
    "<!doctype html><html><meta charset=\"utf-8\"><title>Zurvo</title></html>";
static_assert(PAGINA_LISTO.size() == 229);
static_assert(PAGINA_VACIA.size() == 70);

// Closes the socket it holds on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& otro) noexcept : fd_(otro.soltar()) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int soltar() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string error_os() { return base::texto_error_os(errno); }

std::string respuesta(bool encontrada) {
  std::string_view estado = encontrada ? "200 OK" : "404 Not Found";
  std::string_view pagina = encontrada ? PAGINA_LISTO : PAGINA_VACIA;
  std::string r;
  r.reserve(256 + pagina.size());
  r += "HTTP/1.1 ";
  r += estado;
  r += "\r\n";
  r += "Content-Type: text/html; charset=utf-8\r\n";
  r += "Cache-Control: no-store\r\n";
  r += "Referrer-Policy: no-referrer\r\n";
  r += "Content-Security-Policy: default-src 'none'\r\n";
  r += "Connection: close\r\n";
  r += "Content-Length: " + std::to_string(pagina.size()) + "\r\n";
  r += "\r\n";
  r += pagina;
  return r;
}

// A failed write is ignored: the browser may have gone already. The connection
// does not block; the answer fits its send buffer, which holds nothing before it.
void escribir_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    ssize_t n = send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One peer's request as it arrives, within ACCESO_PETICION_MAX bytes. It takes
// what has arrived without waiting, so one thread can read many peers at once.
class LectorDePeticion {
 public:
  // Receives what the peer has sent so far into `trozo` (at least
  // ACCESO_PETICION_MAX bytes, shared by every peer) and keeps it. True once the
  // request is complete: the peer closed its side, a receive failed, the blank
  // line after the headers arrived, or the buffer is full. Bytes sent after
  // that are never read.
  bool recibir(int fd, std::vector<char>& trozo) {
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

  // What was read: the request once complete or once the peer's time is up.
  std::string_view peticion() const { return leidos_; }

 private:
  std::string leidos_;
};

}  // namespace

// The query of a found request; nothing when the request is not found.
std::optional<std::string> consulta_de(std::string_view peticion) {
  if (peticion.empty() || !nucleo::es_utf8_valido(peticion)) return std::nullopt;
  std::string_view linea = peticion.substr(0, peticion.find('\n'));
  if (linea.size() < peticion.size() && !linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
  std::size_t fin_metodo = linea.find(' ');
  if (fin_metodo == std::string_view::npos || linea.substr(0, fin_metodo) != "GET") return std::nullopt;
  std::string_view objetivo = linea.substr(fin_metodo + 1);
  objetivo = objetivo.substr(0, objetivo.find(' '));
  if (objetivo.substr(0, OBJETIVO.size()) != OBJETIVO) return std::nullopt;
  std::string_view consulta = objetivo.substr(OBJETIVO.size());
  if (consulta.empty() || consulta.size() > ACCESO_CONSULTA_MAX || !consulta_valida(consulta)) return std::nullopt;
  return std::string(consulta);
}

namespace {

// Answers one loopback connection on what it sent: 200 when found, 404 when
// not. The caller closes the connection.
std::optional<std::string> servir(int conexion, std::string_view peticion) {
  auto consulta = consulta_de(peticion);
  escribir_todo(conexion, respuesta(consulta.has_value()));
  return consulta;
}

using Reloj = std::chrono::steady_clock;
using Vuelta = nucleo::Resultado<std::string>;
// How one look ends the wait, when it does: the query or the failure.
using Desenlace = std::optional<Vuelta>;

// A loopback peer being read.
struct Par {
  Par(Descriptor c, Reloj::time_point h, uint64_t m) : conexion(std::move(c)), hasta(h), mirada(m) {}
  Descriptor conexion;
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
      vistas_.push_back({p.conexion.get(), POLLIN, 0});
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
      if (vistas_[i].revents == 0 || !p->lector.recibir(p->conexion.get(), trozo_)) {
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
      Descriptor conexion(accept4(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (conexion.get() < 0) {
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
    auto consulta = servir(p->conexion.get(), p->lector.peticion());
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

EscuchasDeAcceso::~EscuchasDeAcceso() {
  for (auto& [puerto, fd] : escuchas_) close(fd);
}

nucleo::Resultado<void> EscuchasDeAcceso::registrar(uint16_t puerto, int socket) {
  Descriptor nuevo(socket);
  std::lock_guard l(m_);
  if (inutilizable_) return nucleo::Resultado<void>::fallo(std::string(ACCESO_INUTILIZABLE));
  try {
    for (auto& [p, fd] : escuchas_) close(fd);
    escuchas_.clear();
    escuchas_.emplace(puerto, nuevo.get());
  } catch (const std::exception&) {
    // A failure while holding the lock leaves the registry unusable for the rest of the run.
    inutilizable_ = true;
    throw;
  }
  nuevo.soltar();
  return {};
}

nucleo::Resultado<int> EscuchasDeAcceso::tomar(uint16_t puerto) {
  std::lock_guard l(m_);
  if (inutilizable_) return nucleo::Resultado<int>::fallo(ACCESO_INUTILIZABLE);
  auto it = escuchas_.find(puerto);
  if (it == escuchas_.end()) return -1;
  int fd = it->second;
  escuchas_.erase(it);
  return fd;
}

EscuchasDeAcceso& escuchas_de_acceso() {
  static EscuchasDeAcceso escuchas;
  return escuchas;
}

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

bool consulta_valida(std::string_view consulta) {
  for (unsigned char c : consulta) {
    bool alfanumerico = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    bool signo = c == '%' || c == '&' || c == '+' || c == '-' || c == '.' || c == '=' || c == '_' || c == '~';
    if (!alfanumerico && !signo) return false;
  }
  return true;
}

nucleo::Resultado<uint16_t> abrir_escucha(EscuchasDeAcceso& escuchas) {
  using R = nucleo::Resultado<uint16_t>;
  Descriptor escucha(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (escucha.get() < 0) return R::fallo(ESCUCHA_NO_ABIERTA + error_os());
  int uno = 1;
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  dir.sin_port = 0;
  if (setsockopt(escucha.get(), SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno) != 0 ||
      bind(escucha.get(), reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0 ||
      listen(escucha.get(), ACCESO_COLA) != 0) {
    return R::fallo(ESCUCHA_NO_ABIERTA + error_os());
  }
  sockaddr_in local{};
  socklen_t largo = sizeof local;
  if (getsockname(escucha.get(), reinterpret_cast<sockaddr*>(&local), &largo) != 0) return R::fallo(error_os());
  uint16_t puerto = ntohs(local.sin_port);
  if (auto r = escuchas.registrar(puerto, escucha.soltar()); !r) return R::fallo(r.error());
  return puerto;
}

nucleo::Resultado<std::string> esperar_vuelta(EscuchasDeAcceso& escuchas, uint16_t puerto,
                                              std::chrono::steady_clock::duration espera,
                                              std::chrono::steady_clock::duration por_par) {
  auto tomada = escuchas.tomar(puerto);
  if (!tomada) return Vuelta::fallo(tomada.error());
  if (tomada.valor() < 0) return Vuelta::fallo(SIN_ENTRADA);
  Descriptor escucha(tomada.valor());

  int no_bloqueante = 1;
  if (ioctl(escucha.get(), FIONBIO, &no_bloqueante) != 0) return Vuelta::fallo(error_os());
  return EsperaDeVuelta(escucha.get(), espera, por_par).correr();
}

}  // namespace zurvo
