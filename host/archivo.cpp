#include "archivo.hpp"

#include "armadel/fin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nucleo/error_os.hpp"

namespace zurvo {

using nucleo::Resultado;
using nucleo::texto_error_os;

namespace {

constexpr size_t LECTURA_MAX = size_t{1} << 30;  // one read call; Linux caps it near 2 GiB anyway

}  // namespace

Resultado<Archivo> Archivo::abrir(const std::string& ruta) {
  int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Resultado<Archivo>::fallo(texto_error_os(errno));
  return Archivo(fd);
}

Archivo::~Archivo() {
  if (fd_ >= 0) ::close(fd_);
}

Resultado<uint64_t> Archivo::tam() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Resultado<uint64_t>::fallo(texto_error_os(errno));
  return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> Archivo::situar(uint64_t desde) const {
  if (desde > static_cast<uint64_t>(INT64_MAX)) return texto_error_os(EINVAL);
  if (::lseek(fd_, static_cast<off_t>(desde), SEEK_SET) < 0) return texto_error_os(errno);
  return std::nullopt;
}

Resultado<size_t> Archivo::leer(uint8_t* destino, size_t n) const {
  ssize_t r = ::read(fd_, destino, n < LECTURA_MAX ? n : LECTURA_MAX);
  if (r < 0) return Resultado<size_t>::fallo(texto_error_os(errno));
  return static_cast<size_t>(r);
}

Resultado<uint64_t> tam_de_ruta(const std::string& ruta) {
  struct stat st;
  if (::stat(ruta.c_str(), &st) != 0) return Resultado<uint64_t>::fallo(texto_error_os(errno));
  return static_cast<uint64_t>(st.st_size);
}

Resultado<std::string> leer_todo(const std::string& ruta) {
  auto f = Archivo::abrir(ruta);
  if (!f) return Resultado<std::string>::fallo(f.error());
  auto tam = f.valor().tam();
  std::string out;
  // The size is only a hint: the read goes on to the end of the file.
  size_t previsto = tam ? static_cast<size_t>(tam.valor()) : 0;
  out.resize(previsto + 1);
  size_t lleno = 0;
  for (;;) {
    if (lleno == out.size()) out.resize(out.size() * 2);
    auto n = f.valor().leer(reinterpret_cast<uint8_t*>(out.data()) + lleno, out.size() - lleno);
    if (!n) return Resultado<std::string>::fallo(n.error());
    if (n.valor() == 0) break;
    lleno += n.valor();
  }
  out.resize(lleno);
  return out;
}

std::optional<int> leer_y_cerrar(int fd, std::string& contenido) {
  char bloque[65536];
  for (;;) {
    ssize_t n = read(fd, bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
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
  // Once the bytes start to go, the end of the run waits for the rest.
  armadel::fin::Escritura escribiendo;
  while (!contenido.empty()) {
    ssize_t n = write(fd, contenido.data(), contenido.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return e;
    }
    contenido.remove_prefix(static_cast<std::size_t>(n));
  }
  if (close(fd) != 0 && errno != EINTR) return errno;
  return std::nullopt;
}

std::optional<std::string> escribir_todo(const std::string& ruta, std::span<const uint8_t> bytes) {
  int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return texto_error_os(errno);
  if (auto e = escribir_y_cerrar(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    return texto_error_os(*e);
  }
  return std::nullopt;
}

}  // namespace zurvo
