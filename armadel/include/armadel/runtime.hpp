#pragma once
// The asynchronous runtime: a fixed pool of workers for command tasks and an
// elastic pool of threads for blocking work.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace armadel {

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs f as a task on a worker thread.
  void tarea(std::function<void()> f);
  // Runs f on a blocking-pool thread, started on demand and retired when idle.
  void bloqueante(std::function<void()> f);

 private:
  struct Pool {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> cola;
    std::vector<std::thread> hilos;
    std::size_t ociosos = 0;
    bool parar = false;
  };
  void trabajar(Pool& p, bool elastico);

  Pool trabajadores_;
  Pool bloqueantes_;
};

}  // namespace armadel
