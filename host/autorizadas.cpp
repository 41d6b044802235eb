#include "autorizadas.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "armadel/fin.hpp"
#include "base/error_os.hpp"
#include "base/propio.hpp"

namespace zurvo {

std::string canonicalizar(std::string_view ruta) {
  std::string copia(ruta);
  // A NUL byte cannot be part of a path: the C text would name a shorter one.
  if (copia.find('\0') != std::string::npos) return copia;
  base::Propio<char, ::free> real(realpath(copia.c_str(), nullptr));
  if (!real) return copia;
  return std::string(real.get());
}

std::string por_componentes(std::string_view ruta) {
  const bool absoluta = !ruta.empty() && ruta.front() == '/';
  std::string out;
  out.reserve(ruta.size());
  if (absoluta) out.push_back('/');
  bool primera = true;
  size_t i = 0;
  while (i < ruta.size()) {
    size_t fin = ruta.find('/', i);
    if (fin == std::string_view::npos) fin = ruta.size();
    std::string_view c = ruta.substr(i, fin - i);
    i = fin + 1;
    if (c.empty()) continue;
    // "." says nothing inside a path; only a leading one of a relative path is kept.
    if (c == "." && (absoluta || !primera)) continue;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(c);
    primera = false;
  }
  return out;
}

std::optional<std::string> Autorizadas::esta_autorizada(std::string_view ruta) const {
  std::string buscada = canonicalizar(ruta);
  if (buscada.find('\0') != std::string::npos) return std::nullopt;
  std::string clave = por_componentes(buscada);
  std::lock_guard l(m_);
  if (inutilizable_ || rutas_.empty()) return std::nullopt;
  if (!rutas_.contains(clave)) return std::nullopt;
  return buscada;
}

void Autorizadas::autorizar(std::string_view ruta) {
  std::lock_guard l(m_);
  if (inutilizable_) return;
  try {
    if (rutas_.size() >= AUTORIZADAS_MAX) rutas_.clear();
    rutas_.insert(por_componentes(canonicalizar(ruta)));
  } catch (const std::exception&) {
    // A failure while holding the lock leaves the set unusable for the rest of the run.
    inutilizable_ = true;
  }
}

std::size_t Autorizadas::tam() const {
  std::lock_guard l(m_);
  return rutas_.size();
}

bool es_la_autorizada(const Archivo& a, std::string_view ruta) {
  auto real = a.ruta_real();
  return real && por_componentes(real.valor()) == por_componentes(ruta);
}

base::Resultado<Archivo> senalar_autorizada(const std::string& ruta) {
  auto a = Archivo::senalar(ruta);
  if (a && !es_la_autorizada(a.valor(), ruta)) return base::Resultado<Archivo>::fallo(NO_AUTORIZADA);
  return a;
}

base::Resultado<Archivo> abrir_autorizada(const std::string& ruta) {
  auto a = senalar_autorizada(ruta);
  if (!a) return a;
  return a.valor().reabrir_para_leer();
}

std::optional<CarpetaAutorizada> CarpetaAutorizada::probar(Archivo carpeta, std::string_view ruta) {
  if (!es_la_autorizada(carpeta, ruta)) return std::nullopt;
  return CarpetaAutorizada(std::move(carpeta));
}

bool CarpetaAutorizada::dentro(const Archivo& a, bool o_ella_misma) const {
  if (o_ella_misma) {
    // By device and inode: the folder is the same wherever it is moved meanwhile.
    auto este = carpeta_.estado();
    auto otro = a.estado();
    if (este && otro && este.valor().st_dev == otro.valor().st_dev && este.valor().st_ino == otro.valor().st_ino) {
      return true;
    }
  }
  // The folder is asked where it lies now too: it may have been moved while held.
  auto carpeta = carpeta_.ruta_real();
  auto real = a.ruta_real();
  if (!carpeta || !real) return false;
  std::string& dir = carpeta.valor();
  if (dir.back() != '/') dir.push_back('/');
  return real.valor().size() > dir.size() && real.valor().starts_with(dir);
}

base::Resultado<Archivo> CarpetaAutorizada::senalar(const std::string& nombre) const {
  using R = base::Resultado<Archivo>;
  // The kernel keeps the resolution beneath the folder, links within included,
  // whatever is renamed meanwhile.
  struct open_how como {};
  como.flags = static_cast<uint64_t>(O_PATH | O_CLOEXEC);
  como.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, carpeta_.fd(), nombre.c_str(), &como, sizeof como));
  if (fd >= 0) return Archivo(fd);
  if (errno != EXDEV && errno != ELOOP && errno != EAGAIN && errno != ENOSYS)
    return R::fallo(base::texto_error_os(errno));
  // Refused beneath (an absolute link, "..", a magic link) or no openat2: a
  // path-only handle does nothing to what it names, so the file is judged by
  // where it lies before anything opens it.
  fd = ::openat(carpeta_.fd(), nombre.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return R::fallo(base::texto_error_os(errno));
  Archivo a(fd);
  if (!dentro(a)) return R::fallo(base::texto_error_os(EACCES));
  return a;
}

base::Resultado<void> CarpetaAutorizada::escribir(const std::string& nombre, std::string_view contenido) const {
  using R = base::Resultado<void>;
  // From before the file is made or cut: the end of the run waits for the rest.
  armadel::fin::Escritura escribiendo;
  auto destino = seguir_destino(&carpeta_, nombre);
  if (!destino) {
    struct stat st;
    const bool enlace = ::fstatat(carpeta_.fd(), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    // A link that leads nowhere a file can be made is a link to nothing.
    return R::fallo(enlace ? base::texto_error_os(EEXIST) : destino.error());
  }
  Destino& d = destino.valor();
  if (!dentro(d.carpeta, /*o_ella_misma=*/true)) return R::fallo(base::texto_error_os(d.actual ? EACCES : EEXIST));

  std::optional<struct stat> st;
  if (d.actual) {
    auto s = d.actual->estado();
    if (!s) return R::fallo(s.error());
    st = s.valor();
  }
  auto r = reemplazar_al_lado(d.carpeta, d.nombre, st ? &*st : nullptr, contenido);
  if (!r) return R::fallo(r.error());
  if (r.valor() == Reemplazo::hecho) return {};

  // In place: the file there (a FIFO takes the bytes only with a reader), or a
  // new one made in that folder.
  if (d.actual) {
    auto a = d.actual->reabrir_para_escribir();
    if (!a) return R::fallo(a.error());
    if (S_ISREG(st->st_mode) && ::ftruncate(a.valor().fd(), 0) != 0) return R::fallo(base::texto_error_os(errno));
    return escribir_y_cerrar(a.valor().soltar(), contenido);
  }
  base::Descriptor fd(
      ::openat(d.carpeta.fd(), d.nombre.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return R::fallo(base::texto_error_os(errno));
  return escribir_y_cerrar(std::move(fd), contenido);
}

void autorizar_soltados(armadel::Aplicacion& app, const std::string&, const armadel::EventoVentana& e) {
  if (e.tipo != armadel::EventoVentana::Tipo::soltar) return;
  Autorizadas* estado = nullptr;
  try {
    estado = &app.estado<Autorizadas>();
  } catch (const std::exception&) {
    std::fprintf(stderr, "Autorizadas no está registrado\n");
    std::abort();
  }
  for (const auto& r : e.rutas) estado->autorizar(r);
}

}  // namespace zurvo
