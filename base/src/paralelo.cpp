/*
 * Runs tarea(i) for every i in [0, n) on the calling thread plus up to hilos - 1 others, each
 * pulling the next index from one shared atomic counter. The first exception stops further indices
 * from being taken and is rethrown once all threads have joined.
 */
#include "base/paralelo.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace base {

void en_paralelo(std::size_t n, const std::function<void(std::size_t)>& tarea, unsigned hilos) {
  if (hilos == 0) hilos = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> siguiente{0};
  std::atomic<bool> fallo{false};
  std::exception_ptr primero;
  std::mutex m;
  auto trabajar = [&] {
    // After a failure, calls already running finish but no new index starts.
    for (std::size_t i; !fallo && (i = siguiente++) < n;) {
      try {
        tarea(i);
      } catch (...) {
        std::lock_guard<std::mutex> l(m);
        if (!primero) primero = std::current_exception();
        fallo = true;
      }
    }
  };
  std::vector<std::thread> otros;
  // Never more extra threads than indices left after the caller's own; n of 0 or 1 starts none.
  const std::size_t extra = std::min<std::size_t>(hilos - 1, n > 0 ? n - 1 : 0);
  for (std::size_t k = 0; k < extra; ++k) {
    try {
      otros.emplace_back(trabajar);
    } catch (const std::system_error&) {
      break;
    }
  }
  trabajar();
  for (auto& h : otros) h.join();
  if (primero) std::rethrow_exception(primero);
}

}  // namespace base
