#include "acceso.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <thread>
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

// A failed write is ignored: the browser may have gone already.
void escribir_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    ssize_t n = send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until the peer closes, a receive fails, `hasta` passes, the blank line
// after the headers arrives, or the buffer is full. Each receive may wait only
// for what is left of the peer's time, so a slow peer cannot stretch it.
std::vector<char> leer_peticion(int fd, std::chrono::steady_clock::time_point hasta) {
  std::vector<char> buf(ACCESO_PETICION_MAX, 0);
  std::size_t leidos = 0;
  while (leidos < buf.size()) {
    auto resto = std::chrono::duration_cast<std::chrono::microseconds>(hasta - std::chrono::steady_clock::now());
    if (resto.count() <= 0) break;
    timeval tiempo{};
    tiempo.tv_sec = static_cast<time_t>(resto.count() / 1000000);
    tiempo.tv_usec = static_cast<suseconds_t>(resto.count() % 1000000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tiempo, sizeof tiempo);
    ssize_t n = recv(fd, buf.data() + leidos, buf.size() - leidos, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    leidos += static_cast<std::size_t>(n);
    if (std::string_view(buf.data(), leidos).find("\r\n\r\n") != std::string_view::npos) break;
  }
  buf.resize(leidos);
  return buf;
}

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

// Serves one loopback connection: reads its request until `hasta`, answers 200
// or 404. The caller closes the connection.
std::optional<std::string> servir(int conexion, std::chrono::steady_clock::time_point hasta) {
  int bloqueante = 0;
  ioctl(conexion, FIONBIO, &bloqueante);
  std::vector<char> peticion = leer_peticion(conexion, hasta);
  auto consulta = consulta_de(std::string_view(peticion.data(), peticion.size()));
  escribir_todo(conexion, respuesta(consulta.has_value()));
  return consulta;
}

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
  using R = nucleo::Resultado<std::string>;
  auto tomada = escuchas.tomar(puerto);
  if (!tomada) return R::fallo(tomada.error());
  if (tomada.valor() < 0) return R::fallo(SIN_ENTRADA);
  Descriptor escucha(tomada.valor());

  int no_bloqueante = 1;
  if (ioctl(escucha.get(), FIONBIO, &no_bloqueante) != 0) return R::fallo(error_os());
  const auto limite = std::chrono::steady_clock::now() + espera;

  for (;;) {
    sockaddr_storage par{};
    socklen_t largo = sizeof par;
    int fd = accept4(escucha.get(), reinterpret_cast<sockaddr*>(&par), &largo, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (std::chrono::steady_clock::now() >= limite) return R::fallo(SIN_RESPUESTA);
        std::this_thread::sleep_for(ACCESO_PAUSA);
        continue;
      }
      return R::fallo(ESCUCHA_FALLIDA + error_os());
    }
    Descriptor conexion(fd);
    if (par.ss_family != AF_INET && par.ss_family != AF_INET6) {
      return R::fallo(ESCUCHA_FALLIDA + base::texto_error_os(EAFNOSUPPORT));
    }
    // A peer off loopback is closed without a byte written.
    if (!par_en_bucle_local(par)) continue;
    // A peer has its own time in all, and never beyond the wait's deadline.
    const auto hasta = std::min(limite, std::chrono::steady_clock::now() + por_par);
    if (auto consulta = servir(conexion.get(), hasta)) return std::move(*consulta);
    if (std::chrono::steady_clock::now() >= limite) return R::fallo(SIN_RESPUESTA);
  }
}

}  // namespace zurvo
