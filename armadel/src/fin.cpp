#include "armadel/fin.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/descriptor.hpp"

namespace armadel::fin {

namespace {

struct Registrado {
  base::Descriptor pidfd;  // empty while no child is attached, or when it was gone before
  std::string carpeta;
};

struct Estado {
  std::atomic<bool> empezado{false};
  std::mutex m;
  std::condition_variable cv;
  unsigned escrituras = 0;
  unsigned long siguiente = 1;
  std::map<unsigned long, Registrado> hijos;
};

// Never destroyed: threads may still look at it while the process leaves.
Estado& estado() {
  static Estado* e = new Estado;
  return *e;
}

base::Descriptor abrir_pidfd(pid_t pid) { return base::Descriptor(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))); }

// Through the process descriptor the signal cannot reach a later process that
// reuses the number, so a child already reaped is no danger.
void matar(const Registrado& h) {
  if (h.pidfd) syscall(SYS_pidfd_send_signal, h.pidfd.fd(), SIGKILL, nullptr, 0);
}

// A thread stuck writing to a reader that stopped reading holds the stream's
// lock: the stream is then left as it is rather than holding the end.
void vaciar(FILE* f) {
  constexpr int INTENTOS = 100;
  for (int i = 0; i < INTENTOS; ++i) {
    if (ftrylockfile(f) == 0) {
      fflush_unlocked(f);
      funlockfile(f);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

constexpr int SENALES_DEL_FIN[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the signals' pipe; set before any handler is installed.
std::atomic<int> tubo_senales{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

void al_recibir_senal(int senal) {
  const int guardado = errno;
  const unsigned char numero = static_cast<unsigned char>(senal);
  // Non-blocking: a signal that finds the pipe full is one the end already has.
  [[maybe_unused]] ssize_t n = write(tubo_senales.load(std::memory_order_relaxed), &numero, 1);
  errno = guardado;
}

}  // namespace

bool empezado() { return estado().empezado.load(); }

bool esperar(std::chrono::steady_clock::duration d) {
  Estado& e = estado();
  std::unique_lock l(e.m);
  return e.cv.wait_for(l, d, [&] { return e.empezado.load(); });
}

Escritura::Escritura() {
  Estado& e = estado();
  std::unique_lock l(e.m);
  if (e.empezado) {
    // The process is ending; this thread goes with it.
    for (;;) e.cv.wait(l);
  }
  ++e.escrituras;
}

Escritura::~Escritura() {
  Estado& e = estado();
  {
    std::lock_guard l(e.m);
    --e.escrituras;
  }
  e.cv.notify_all();
}

Hijo::Hijo(std::string carpeta) {
  Estado& e = estado();
  std::lock_guard l(e.m);
  id_ = e.siguiente++;
  e.hijos.emplace(id_, Registrado{base::Descriptor(), std::move(carpeta)});
}

void Hijo::vigilar(pid_t pid) {
  Estado& e = estado();
  base::Descriptor fd = abrir_pidfd(pid);
  std::lock_guard l(e.m);
  Registrado& h = e.hijos.at(id_);
  h.pidfd = std::move(fd);
  if (e.empezado) matar(h);
}

Hijo::~Hijo() {
  Estado& e = estado();
  std::lock_guard l(e.m);
  auto it = e.hijos.find(id_);
  if (it == e.hijos.end()) return;
  e.hijos.erase(it);
}

void empezar() {
  Estado& e = estado();
  std::vector<std::string> carpetas;
  {
    std::unique_lock l(e.m);
    e.empezado = true;
    e.cv.notify_all();
    for (auto& [id, h] : e.hijos) matar(h);
    e.cv.wait_for(l, ESCRITURAS_MAX, [&] { return e.escrituras == 0; });
    // After the writes: a folder registered by one of them goes too.
    for (auto& [id, h] : e.hijos)
      if (!h.carpeta.empty()) carpetas.push_back(h.carpeta);
  }
  for (const auto& c : carpetas) {
    std::error_code ec;
    std::filesystem::remove_all(c, ec);
  }
}

void terminar(int codigo) {
  static std::atomic<bool> terminando{false};
  if (terminando.exchange(true)) {
    // Another thread ends the run, with its own status.
    for (;;) pause();
  }
  empezar();
  // Only the output streams: a reader blocked on stdin holds its lock, and
  // flushing every stream would wait for that reader.
  vaciar(stdout);
  vaciar(stderr);
  std::_Exit(codigo);
}

bool terminar_con_senales() {
  auto tubo = base::abrir_tubo(O_CLOEXEC);
  if (!tubo) return false;
  base::Descriptor& lectura = tubo.valor().lectura;
  base::Descriptor& escritura = tubo.valor().escritura;
  int fl = fcntl(escritura.fd(), F_GETFL);
  if (fl < 0 || fcntl(escritura.fd(), F_SETFL, fl | O_NONBLOCK) != 0) return false;
  try {
    // The thread and the handler hold their ends for the rest of the run.
    std::thread([lectura = lectura.fd()] {
      unsigned char numero = 0;
      for (;;) {
        ssize_t n = read(lectura, &numero, 1);
        if (n == 1) terminar(128 + numero);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  lectura.soltar();
  tubo_senales = escritura.soltar();
  struct sigaction sa {};
  sa.sa_handler = al_recibir_senal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : SENALES_DEL_FIN) sigaddset(&sa.sa_mask, s);
  for (int s : SENALES_DEL_FIN) {
    struct sigaction antes {};
    // One ignored from the start (nohup, a shell's background job) stays ignored.
    if (sigaction(s, nullptr, &antes) == 0 && antes.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
  return true;
}

}  // namespace armadel::fin
