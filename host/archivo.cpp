#include "archivo.hpp"

#include "armadel/fin.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "base/error_os.hpp"
#include "base/memoria.hpp"
#include "base/ruta.hpp"

namespace zurvo {

using base::Resultado;
using base::texto_error_os;

namespace {

constexpr size_t LECTURA_MAX = size_t{1} << 30;  // one read call; Linux caps it near 2 GiB anyway
constexpr size_t BLOQUE_LECTURA = 262144;
// As many links as the kernel follows on one path before ELOOP.
constexpr int ENLACES_MAX = 40;

std::string ruta_del_descriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

Resultado<Archivo> Archivo::de_open(int fd) {
  if (fd < 0) return Resultado<Archivo>::fallo(texto_error_os(errno));
  Archivo a(fd);
  if (auto b = a.bloqueante(); !b) return Resultado<Archivo>::fallo(b.error());
  return a;
}

Resultado<void> Archivo::bloqueante() const {
  int fl = ::fcntl(fd(), F_GETFL);
  if (fl < 0 || ::fcntl(fd(), F_SETFL, fl & ~O_NONBLOCK) < 0) return Resultado<void>::fallo(texto_error_os(errno));
  return {};
}

Resultado<Archivo> Archivo::de_open_para_leer(int fd) {
  if (fd < 0) return Resultado<Archivo>::fallo(texto_error_os(errno));
  Archivo a(fd);
  if (auto e = a.esperar_escritor(); !e) return Resultado<Archivo>::fallo(e.error());
  if (auto b = a.bloqueante(); !b) return Resultado<Archivo>::fallo(b.error());
  return a;
}

Resultado<Archivo> Archivo::abrir(const std::string& ruta) {
  return de_open_para_leer(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

Resultado<Archivo> Archivo::abrir_carpeta(const std::string& ruta) {
  return de_open(::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
}

Resultado<Archivo> Archivo::senalar(const std::string& ruta) {
  int fd = ::open(ruta.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return Resultado<Archivo>::fallo(texto_error_os(errno));
  return Archivo(fd);
}

Resultado<Archivo> Archivo::reabrir_para_leer() const {
  // Through /proc the open reaches the very file this descriptor names.
  return de_open_para_leer(::open(ruta_del_descriptor(fd()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

Resultado<Archivo> Archivo::reabrir_para_escribir() const {
  return de_open(::open(ruta_del_descriptor(fd()).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

Resultado<void> Archivo::esperar_escritor() const {
  auto st = estado();
  if (!st) return Resultado<void>::fallo(st.error());
  if (!S_ISFIFO(st.valor().st_mode)) return {};
  // A FIFO opened without a writer reports neither bytes nor a hang-up until
  // one has come; one that came before the open reports its hang-up when it goes.
  for (;;) {
    struct pollfd p {
      fd(), POLLIN, 0
    };
    int r = ::poll(&p, 1, static_cast<int>(ESPERA_ESCRITOR_PASO.count()));
    if (r < 0 && errno != EINTR) return Resultado<void>::fallo(texto_error_os(errno));
    if (r > 0) return {};
    if (armadel::fin::empezado()) return Resultado<void>::fallo(texto_error_os(EINTR));
  }
}

Resultado<struct stat> Archivo::estado() const {
  struct stat st;
  if (::fstat(fd(), &st) != 0) return Resultado<struct stat>::fallo(texto_error_os(errno));
  return st;
}

Resultado<uint64_t> Archivo::tam() const {
  auto st = estado();
  if (!st) return Resultado<uint64_t>::fallo(st.error());
  return static_cast<uint64_t>(st.valor().st_size);
}

Resultado<std::string> Archivo::ruta_real() const {
  const std::string enlace = ruta_del_descriptor(fd());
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
  if (::lseek(fd(), static_cast<off_t>(desde), SEEK_SET) < 0) return Resultado<void>::fallo(texto_error_os(errno));
  return {};
}

Resultado<size_t> Archivo::leer(uint8_t* destino, size_t n) const {
  ssize_t r = ::read(fd(), destino, n < LECTURA_MAX ? n : LECTURA_MAX);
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

namespace {

// What the link `nombre` in the folder `carpeta` holds (an empty name: the
// link `carpeta` itself names).
Resultado<std::string> leer_enlace(int carpeta, const char* nombre) {
  std::string r(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(carpeta, nombre, r.data(), r.size());
    if (n < 0) return Resultado<std::string>::fallo(texto_error_os(errno));
    if (static_cast<size_t>(n) < r.size()) {
      r.resize(static_cast<size_t>(n));
      return r;
    }
    r.resize(r.size() * 2);
  }
}

std::atomic<uint64_t> siguiente_temporal{0};

// A short name of this process's own, never derived from the destination's
// (which may already be as long as a name can be).
std::string nombre_temporal() {
  return ".zurvo-" + std::to_string(static_cast<unsigned long>(::getpid())) + "-" +
         std::to_string(siguiente_temporal.fetch_add(1)) + ".tmp";
}

// A refusal to write: no permission, or a file system mounted read-only.
bool sin_permiso(int e) { return e == EACCES || e == EPERM || e == EROFS; }

}  // namespace

Resultado<void> escribir_y_cerrar(base::Descriptor fd, std::string_view contenido) {
  if (auto e = base::escribir_entero(fd.fd(), contenido); !e) return e;
  return fd.cerrar();
}

Resultado<void> escribir_todo(const std::string& ruta, std::string_view contenido) {
  // Opening may wait (a FIFO without a reader) and cuts nothing; the end of
  // the run then waits for the truncation and the bytes, or they never start.
  base::Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return Resultado<void>::fallo(texto_error_os(errno));
  armadel::fin::Escritura escribiendo;
  struct stat st;
  if (::fstat(fd.fd(), &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd.fd(), 0) != 0) {
    return Resultado<void>::fallo(texto_error_os(errno));
  }
  return escribir_y_cerrar(std::move(fd), contenido);
}

Resultado<Destino> seguir_destino(const Archivo* desde, std::string_view ruta) {
  using R = Resultado<Destino>;
  std::string camino(ruta);
  std::optional<Archivo> base;  // the folder of the last link followed
  for (int enlaces = 0;; ++enlaces) {
    if (enlaces > ENLACES_MAX) return R::fallo(texto_error_os(ELOOP));
    auto [padre, nombre] = base::partir_ruta(camino);
    if (nombre.empty() || nombre == "." || nombre == "..") return R::fallo(texto_error_os(EISDIR));
    const int relativa = base ? base->fd() : desde ? desde->fd() : AT_FDCWD;
    int fd = ::openat(relativa, padre.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return R::fallo(texto_error_os(errno));
    Archivo carpeta(fd);
    // The name itself, a link included, so that what it is and what is read of
    // it are one thing even when it changes meanwhile.
    int fd_actual = ::openat(carpeta.fd(), nombre.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd_actual < 0) {
      if (errno != ENOENT) return R::fallo(texto_error_os(errno));
      return Destino{std::move(carpeta), std::move(nombre), std::nullopt};
    }
    Archivo actual(fd_actual);
    auto st = actual.estado();
    if (!st) return R::fallo(st.error());
    if (!S_ISLNK(st.valor().st_mode)) return Destino{std::move(carpeta), std::move(nombre), std::move(actual)};
    auto destino = leer_enlace(actual.fd(), "");
    if (!destino) return R::fallo(destino.error());
    camino = std::move(destino).valor();
    base = std::move(carpeta);
  }
}

Resultado<Reemplazo> reemplazar_al_lado(const Archivo& carpeta, const std::string& nombre, const struct stat* actual,
                                        std::string_view contenido) {
  using R = Resultado<Reemplazo>;
  if (actual && (!S_ISREG(actual->st_mode) || actual->st_nlink > 1)) return Reemplazo::en_sitio;
  // A file this process may not write stays refused as it is, in place.
  if (actual && ::faccessat(carpeta.fd(), nombre.c_str(), W_OK, AT_EACCESS) != 0 && sin_permiso(errno)) {
    return Reemplazo::en_sitio;
  }

  // Unnamed while it is written where the file system allows it, so that a run
  // ended by any means leaves nothing; named otherwise. The user alone reads
  // it until it has the old file's permissions; a new file gets 0666 less the umask.
  const mode_t modo = actual ? 0600 : 0666;
  std::string temporal;
  int fd = ::openat(carpeta.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, modo);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    do {
      temporal = nombre_temporal();
      fd = ::openat(carpeta.fd(), temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
    } while (fd < 0 && errno == EEXIST);
  }
  if (fd < 0) {
    // A folder that takes no new file; a full one (ENOSPC) is a failure, the old file kept.
    if (sin_permiso(errno)) return Reemplazo::en_sitio;
    return R::fallo(texto_error_os(errno));
  }
  Archivo nuevo(fd);
  // A name left by a write the end of the run could not wait for goes with the run.
  std::optional<armadel::fin::Hijo> al_terminar;
  auto registrar = [&] {
    if (auto dir = carpeta.ruta_real()) al_terminar.emplace(dir.valor() + "/" + temporal);
  };
  if (!temporal.empty()) registrar();
  auto descartar = [&](std::string error) -> R {
    if (!temporal.empty()) ::unlinkat(carpeta.fd(), temporal.c_str(), 0);
    return R::fallo(std::move(error));
  };

  if (actual) {
    struct stat st;
    if (::fstat(nuevo.fd(), &st) != 0) return descartar(texto_error_os(errno));
    if ((st.st_uid != actual->st_uid || st.st_gid != actual->st_gid) &&
        ::fchown(nuevo.fd(), actual->st_uid, actual->st_gid) != 0) {
      // The file would change hands: it is written in place instead.
      if (!temporal.empty()) ::unlinkat(carpeta.fd(), temporal.c_str(), 0);
      return Reemplazo::en_sitio;
    }
    if (::fchmod(nuevo.fd(), actual->st_mode & 07777) != 0) return descartar(texto_error_os(errno));
  }
  if (auto e = base::escribir_entero(nuevo.fd(), contenido); !e) return descartar(e.error());
  // On disk before it takes the old file's place: after a crash the name holds
  // the old content or the new, never a file the rename got before its bytes.
  if (::fsync(nuevo.fd()) != 0) return descartar(texto_error_os(errno));
  if (temporal.empty()) {
    for (;;) {
      temporal = nombre_temporal();
      registrar();
      if (::linkat(AT_FDCWD, ruta_del_descriptor(nuevo.fd()).c_str(), carpeta.fd(), temporal.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        break;
      }
      int e = errno;
      temporal.clear();
      if (e != EEXIST) return R::fallo(texto_error_os(e));
    }
  }
  if (auto c = nuevo.soltar().cerrar(); !c) return descartar(c.error());
  if (::renameat(carpeta.fd(), temporal.c_str(), carpeta.fd(), nombre.c_str()) != 0) {
    return descartar(texto_error_os(errno));
  }
  return Reemplazo::hecho;
}

Resultado<void> guardar_reemplazando(const std::string& ruta, std::string_view contenido) {
  {
    armadel::fin::Escritura escribiendo;
    auto destino = seguir_destino(nullptr, ruta);
    if (destino) {
      const Destino& d = destino.valor();
      std::optional<struct stat> st;
      if (d.actual) {
        auto s = d.actual->estado();
        if (!s) return Resultado<void>::fallo(s.error());
        st = s.valor();
      }
      auto r = reemplazar_al_lado(d.carpeta, d.nombre, st ? &*st : nullptr, contenido);
      if (!r) return Resultado<void>::fallo(r.error());
      if (r.valor() == Reemplazo::hecho) return {};
    }
  }
  // A FIFO, a device, a folder that takes no new file, or a path that does not
  // lead anywhere (the write then says why).
  return escribir_todo(ruta, contenido);
}

}  // namespace zurvo
