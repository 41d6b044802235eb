#include "armadel/fin.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace armadel::fin {

namespace {

struct Registrado {
  int pidfd;  // -1 while no child is attached, or when it was gone before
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

int abrir_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Through the process descriptor the signal cannot reach a later process that
// reuses the number, so a child already reaped is no danger.
void matar(const Registrado& h) {
  if (h.pidfd >= 0) syscall(SYS_pidfd_send_signal, h.pidfd, SIGKILL, nullptr, 0);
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
  e.hijos.emplace(id_, Registrado{-1, std::move(carpeta)});
}

void Hijo::vigilar(pid_t pid) {
  Estado& e = estado();
  int fd = abrir_pidfd(pid);
  std::lock_guard l(e.m);
  Registrado& h = e.hijos.at(id_);
  if (h.pidfd >= 0) close(h.pidfd);
  h.pidfd = fd;
  if (e.empezado) matar(h);
}

Hijo::~Hijo() {
  Estado& e = estado();
  std::lock_guard l(e.m);
  auto it = e.hijos.find(id_);
  if (it == e.hijos.end()) return;
  if (it->second.pidfd >= 0) close(it->second.pidfd);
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
  empezar();
  // Only the output streams: a reader blocked on stdin holds its lock, and
  // flushing every stream would wait for that reader.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(codigo);
}

}  // namespace armadel::fin
