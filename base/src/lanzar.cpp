#include "base/lanzar.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/error_os.hpp"
#include "base/propio.hpp"

extern char** environ;

namespace base {

namespace {

std::vector<char*> vector_c(std::vector<std::string>& v) {
  std::vector<char*> argv;
  argv.reserve(v.size() + 1);
  for (auto& a : v) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// The caller's end and the child's end of one standard stream.
struct Extremos {
  Descriptor propio;
  Descriptor del_hijo;
};

// Empty ends when the stream is not a pipe.
Resultado<Extremos> abrir_flujo(Flujo f, bool es_entrada) {
  if (f != Flujo::tubo) return Extremos{};
  auto t = abrir_tubo(O_CLOEXEC);
  if (!t) return Resultado<Extremos>::fallo(t.error());
  Tubo& p = t.valor();
  if (es_entrada) return Extremos{std::move(p.escritura), std::move(p.lectura)};
  return Extremos{std::move(p.lectura), std::move(p.escritura)};
}

// Every descriptor above the standard streams gets close-on-exec, so that an
// exec that fails leaves the process as it was.
void marcar_cierre_al_ejecutar() {
  if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) return;
  Propio<DIR, ::closedir> d(::opendir("/proc/self/fd"));
  if (!d) return;
  int propio = ::dirfd(d.get());
  while (dirent* e = ::readdir(d.get())) {
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != propio) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

Resultado<Hijo> lanzar(const Orden& orden) {
  Extremos ext[3];
  const Flujo flujos[3] = {orden.entrada, orden.salida, orden.error};
  for (int i = 0; i < 3; ++i) {
    auto e = abrir_flujo(flujos[i], i == 0);
    if (!e) return Resultado<Hijo>::fallo(e.error());
    ext[i] = std::move(e).valor();
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int i = 0; i < 3; ++i) {
    if (flujos[i] == Flujo::nulo) {
      posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    } else if (flujos[i] == Flujo::tubo) {
      posix_spawn_file_actions_adddup2(&fa, ext[i].del_hijo.fd(), i);
    }
  }
  // Whatever the caller left open without close-on-exec stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!orden.carpeta.empty()) posix_spawn_file_actions_addchdir_np(&fa, orden.carpeta.c_str());

  // The host ignores SIGPIPE and its threads may block signals: the child
  // starts with default dispositions and nothing blocked.
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t vacio, todas;
  sigemptyset(&vacio);
  sigfillset(&todas);
  // sigfillset leaves out the C library's two internal signals, which the
  // spawned child would then keep ignored through the exec.
  for (int s = SIGSYS + 1; s < SIGRTMIN; ++s) {
    constexpr int BITS = 8 * sizeof todas.__val[0];
    todas.__val[(s - 1) / BITS] |= 1ul << ((s - 1) % BITS);
  }
  posix_spawnattr_setsigmask(&at, &vacio);
  posix_spawnattr_setsigdefault(&at, &todas);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args;
  args.reserve(orden.argumentos.size() + 1);
  args.push_back(orden.programa);
  args.insert(args.end(), orden.argumentos.begin(), orden.argumentos.end());
  auto argv = vector_c(args);
  pid_t pid = -1;
  int e = posix_spawnp(&pid, orden.programa.c_str(), &fa, &at, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  if (e != 0) return Resultado<Hijo>::fallo(texto_error_os(e));
  // The child's ends close here, in the caller: only the child holds them now.
  return Hijo{pid, std::move(ext[0].propio), std::move(ext[1].propio), std::move(ext[2].propio)};
}

std::string reemplazar_proceso(const std::string& ruta, const std::vector<std::string>& argv) {
  marcar_cierre_al_ejecutar();
  sigset_t todas, antes;
  sigfillset(&todas);
  ::pthread_sigmask(SIG_SETMASK, &todas, &antes);
  // Handlers reset themselves at exec; ignored signals do not.
  struct sigaction por_defecto {};
  por_defecto.sa_handler = SIG_DFL;
  struct sigaction previas[NSIG] = {};
  bool cambiada[NSIG] = {};
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) cambiada[s] = ::sigaction(s, &por_defecto, &previas[s]) == 0;
  }
  std::vector<std::string> copia = argv;
  auto c = vector_c(copia);
  sigset_t vacio;
  sigemptyset(&vacio);
  ::pthread_sigmask(SIG_SETMASK, &vacio, nullptr);
  ::execv(ruta.c_str(), c.data());
  int e = errno;
  ::pthread_sigmask(SIG_SETMASK, &todas, nullptr);
  for (int s = 1; s < NSIG; ++s) {
    if (cambiada[s]) ::sigaction(s, &previas[s], nullptr);
  }
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  return texto_error_os(e);
}

}  // namespace base
