/*
 * Checks base::en_paralelo on three counts: each index runs exactly once before the call returns,
 * two tasks really overlap in time, and the first exception from a task reaches the caller only
 * once no task is still running. Task and thread counts range from zero upward.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/paralelo.hpp"

namespace {

TEST(EnParalelo, CadaTareaCorreUnaVezYTodasAntesDeVolver) {
  struct Caso {
    size_t n;
    unsigned hilos;
  };
  // The cases cover no tasks, a thread count of 0, more threads than tasks and a single thread.
  // Every case only has to run each index once.
  const Caso casos[] = {{0, 0}, {1, 0}, {1, 8}, {7, 1}, {3, 16}, {100, 3}, {5000, 0}};
  for (const Caso& c : casos) {
    // The counters are atomic because tasks may run on several threads at once. A count of 2 means
    // an index was run twice, and 0 means it was skipped.
    std::vector<std::atomic<int>> veces(c.n);
    base::en_paralelo(
        c.n, [&](size_t i) { ++veces[i]; }, c.hilos);
    for (size_t i = 0; i < c.n; ++i)
      EXPECT_EQ(veces[i].load(), 1) << "n " << c.n << ", hilos " << c.hilos << ", i " << i;
  }
}

TEST(EnParalelo, LasTareasCorrenALaVez) {
  // Each of the two tasks waits for the other to start: on one thread the
  // first would wait for ever (here: until the deadline).
  std::atomic<int> empezadas{0};
  // Starts true, so only a task that hits its deadline can clear it.
  std::atomic<bool> se_vieron{true};
  base::en_paralelo(
      2,
      [&](size_t) {
        ++empezadas;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (empezadas < 2) {
          if (std::chrono::steady_clock::now() > limite) {
            se_vieron = false;
            return;
          }
          std::this_thread::yield();
        }
      },
      2);
  EXPECT_TRUE(se_vieron);
}

TEST(EnParalelo, LaPrimeraExcepcionLlegaAlQueLlamaTrasParar) {
  std::atomic<int> corriendo{0};
  std::atomic<int> tras_volver{0};
  std::atomic<bool> volvio{false};
  try {
    base::en_paralelo(
        64,
        [&](size_t i) {
          // `corriendo` counts tasks in progress. Task 5 takes itself off again before throwing,
          // so after the catch a nonzero count means a task was still mid-run when the exception
          // came back.
          ++corriendo;
          if (i == 5) {
            --corriendo;
            throw std::runtime_error("tarea 5");
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          // This counts tasks still finishing after the caller already had the exception. The 20
          // ms wait below gives any such task time to get here.
          if (volvio) ++tras_volver;
          --corriendo;
        },
        4);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    volvio = true;
    EXPECT_STREQ(e.what(), "tarea 5");
  }
  EXPECT_EQ(corriendo.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tras_volver.load(), 0);
}

}  // namespace
