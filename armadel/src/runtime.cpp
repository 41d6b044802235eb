/*
 * Runs tasks on two thread pools that share the worker loop trabajar. The fixed pool, sized to the
 * hardware threads, takes ordinary work. The elastic pool takes blocking work: it starts a thread
 * when too few are idle, and its threads retire after ten idle seconds. The destructor stops and
 * joins both pools.
 */
#include "armadel/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

namespace armadel {

namespace {
// A blocking-pool thread with nothing to do for this long ends.
constexpr auto RETIRO_OCIOSO = std::chrono::seconds(10);
}  // namespace

Runtime::Runtime() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown; two threads are used then.
  if (n == 0) n = 2;
  // New threads block on this lock until every handle is stored in hilos.
  std::lock_guard l(trabajadores_.m);
  for (unsigned i = 0; i < n; ++i) {
    trabajadores_.hilos.emplace_back([this] { trabajar(trabajadores_, false); });
  }
}

Runtime::~Runtime() {
  for (Pool* p : {&trabajadores_, &bloqueantes_}) {
    {
      std::lock_guard l(p->m);
      // Workers leave only once the queue is empty, so tasks already queued still run before the
      // join.
      p->parar = true;
    }
    p->cv.notify_all();
  }
  for (Pool* p : {&trabajadores_, &bloqueantes_}) {
    std::vector<std::thread> hilos;
    {
      std::lock_guard l(p->m);
      // The handles are swapped out under the lock and joined without it, so workers can still
      // take the lock to finish; retired elastic threads have already removed their own handles.
      hilos.swap(p->hilos);
    }
    for (auto& h : hilos) {
      if (h.joinable()) h.join();
    }
  }
}

void Runtime::tarea(std::function<void()> f) {
  {
    std::lock_guard l(trabajadores_.m);
    trabajadores_.cola.push_back(std::move(f));
  }
  trabajadores_.cv.notify_one();
}

void Runtime::bloqueante(std::function<void()> f) {
  std::lock_guard l(bloqueantes_.m);
  bloqueantes_.cola.push_back(std::move(f));
  // ociosos counts waiting threads. If at least as many are idle as tasks are queued, a wake is
  // enough; with 1 idle and 2 queued, a new thread is started.
  if (bloqueantes_.ociosos >= bloqueantes_.cola.size()) {
    bloqueantes_.cv.notify_one();
    return;
  }
  bloqueantes_.hilos.emplace_back([this] { trabajar(bloqueantes_, true); });
}

void Runtime::trabajar(Pool& p, bool elastico) {
  std::unique_lock l(p.m);
  for (;;) {
    ++p.ociosos;
    bool hay = elastico ? p.cv.wait_for(l, RETIRO_OCIOSO, [&] { return p.parar || !p.cola.empty(); })
                        : (p.cv.wait(l, [&] { return p.parar || !p.cola.empty(); }), true);
    --p.ociosos;
    if (p.cola.empty()) {
      // A false hay means the elastic wait timed out with nothing queued.
      if (p.parar || !hay) {
        if (!p.parar) {
          // Retire: detach our own handle so the pool does not grow without bound.
          auto yo = std::this_thread::get_id();
          for (auto it = p.hilos.begin(); it != p.hilos.end(); ++it) {
            if (it->get_id() == yo) {
              // The handle is detached before it is erased, because destroying a joinable
              // std::thread calls std::terminate.
              it->detach();
              p.hilos.erase(it);
              break;
            }
          }
        }
        return;
      }
      continue;
    }
    auto f = std::move(p.cola.front());
    p.cola.pop_front();
    l.unlock();
    try {
      f();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "armadel: fallo interno en una tarea: %s\n", e.what());
    }
    l.lock();
  }
}

}  // namespace armadel
