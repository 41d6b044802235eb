#include "archivo.hpp"

#include "armadel/fin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/error_os.hpp"
#include "base/memoria.hpp"

namespace zurvo {

using nucleo::Resultado;
using base::texto_error_os;

namespace {

constexpr size_t LECTURA_MAX = size_t{1} << 30;  // one read call; Linux caps it near 2 GiB anyway
constexpr size_t BLOQUE_LECTURA = 262144;

}  // namespace

Resultado<Archivo> Archivo::de_open(int fd) {
  if (fd < 0) return Resultado<Archivo>::fallo(texto_error_os(errno));
  Archivo a(fd);
  if (auto b = a.bloqueante(); !b) return Resultado<Archivo>::fallo(b.error());
  return a;
}

Resultado<void> Archivo::bloqueante() const {
  int fl = ::fcntl(fd_, F_GETFL);
  if (fl < 0 || ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK) < 0) return Resultado<void>::fallo(texto_error_os(errno));
  return {};
}

Resultado<Archivo> Archivo::abrir(const std::string& ruta) {
  return de_open(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

Resultado<Archivo> Archivo::abrir_carpeta(const std::string& ruta) {
  return de_open(::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
}

Resultado<Archivo> Archivo::abrir_en(const Archivo& carpeta, const std::string& nombre, int flags, mode_t modo) {
  return de_open(::openat(carpeta.fd_, nombre.c_str(), flags | O_CLOEXEC | O_NONBLOCK, modo));
}

Archivo& Archivo::operator=(Archivo&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Archivo::~Archivo() {
  if (fd_ >= 0) ::close(fd_);
}

Resultado<struct stat> Archivo::estado() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Resultado<struct stat>::fallo(texto_error_os(errno));
  return st;
}

Resultado<uint64_t> Archivo::tam() const {
  auto st = estado();
  if (!st) return Resultado<uint64_t>::fallo(st.error());
  return static_cast<uint64_t>(st.valor().st_size);
}

Resultado<std::string> Archivo::ruta_real() const {
  const std::string enlace = "/proc/self/fd/" + std::to_string(fd_);
  std::string r(4096, '\0');
  for (;;) {
    ssize_t n = ::readlink(enlace.c_str(), r.data(), r.size());
    if (n < 0) return Resultado<std::string>::fallo(texto_error_os(errno));
    if (static_cast<size_t>(n) < r.size()) {
      r.resize(static_cast<size_t>(n));
      return r;
    }
    r.resize(r.size() * 2);
  }
}

Resultado<void> Archivo::situar(uint64_t desde) const {
  if (desde > static_cast<uint64_t>(INT64_MAX)) return Resultado<void>::fallo(texto_error_os(EINVAL));
  if (::lseek(fd_, static_cast<off_t>(desde), SEEK_SET) < 0) return Resultado<void>::fallo(texto_error_os(errno));
  return {};
}

Resultado<size_t> Archivo::leer(uint8_t* destino, size_t n) const {
  ssize_t r = ::read(fd_, destino, n < LECTURA_MAX ? n : LECTURA_MAX);
  if (r < 0) return Resultado<size_t>::fallo(texto_error_os(errno));
  return static_cast<size_t>(r);
}

Resultado<std::string> Archivo::leer_hasta(uint64_t limite, uint64_t previsto) const {
  const uint64_t tope = limite + 1;
  std::string out;
  base::reservar(out, static_cast<size_t>(std::min(previsto, limite) + 1));
  std::unique_ptr<uint8_t[]> bloque(new uint8_t[BLOQUE_LECTURA]);
  while (out.size() < tope) {
    const size_t pedir = static_cast<size_t>(std::min<uint64_t>(BLOQUE_LECTURA, tope - out.size()));
    auto n = leer(bloque.get(), pedir);
    if (!n) return Resultado<std::string>::fallo(n.error());
    if (n.valor() == 0) break;
    out.append(reinterpret_cast<const char*>(bloque.get()), n.valor());
  }
  return out;
}

Resultado<void> escribir_y_cerrar(int fd, std::string_view contenido) {
  while (!contenido.empty()) {
    ssize_t n = write(fd, contenido.data(), contenido.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto fallo = Resultado<void>::fallo(texto_error_os(errno));
      close(fd);
      return fallo;
    }
    contenido.remove_prefix(static_cast<std::size_t>(n));
  }
  if (close(fd) != 0 && errno != EINTR) return Resultado<void>::fallo(texto_error_os(errno));
  return {};
}

Resultado<void> escribir_todo(const std::string& ruta, std::string_view contenido) {
  // Opening may wait (a FIFO without a reader) and cuts nothing; the end of
  // the run then waits for the truncation and the bytes, or they never start.
  int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Resultado<void>::fallo(texto_error_os(errno));
  armadel::fin::Escritura escribiendo;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    auto fallo = Resultado<void>::fallo(texto_error_os(errno));
    close(fd);
    return fallo;
  }
  return escribir_y_cerrar(fd, contenido);
}

}  // namespace zurvo
