// The runtime and the two process-wide locks under many threads at once; meant
// to run under ThreadSanitizer (-DZURVO_TSAN=ON) as well as in the plain build.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "armadel/runtime.hpp"
#include "autorizadas.hpp"
#include "escuchas_de_acceso.hpp"

namespace {

using namespace std::chrono_literals;

// Counts up to an expected total; waits for it with a bound.
class Contador {
 public:
  void sumar() {
    std::lock_guard l(m_);
    ++n_;
    cv_.notify_all();
  }
  bool esperar(int total, std::chrono::seconds limite = 60s) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, limite, [&] { return n_ >= total; });
  }
  int valor() {
    std::lock_guard l(m_);
    return n_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int n_ = 0;
};

std::string ruta_de(int hilo, int i) {
  return "/no-existe-zurvo/h" + std::to_string(hilo) + "/archivo-" + std::to_string(i) + ".csv";
}

TEST(Concurrencia, TareasYTrabajoBloqueanteDesdeMuchosHilos) {
  constexpr int HILOS = 8, POR_HILO = 250;
  Contador hechas;
  std::vector<std::atomic<int>> veces(HILOS * POR_HILO);
  {
    armadel::Runtime rt;
    std::vector<std::thread> hilos;
    for (int h = 0; h < HILOS; ++h) {
      hilos.emplace_back([&, h] {
        for (int i = 0; i < POR_HILO; ++i) {
          int k = h * POR_HILO + i;
          // A task that hands its work to the blocking pool, as commands do.
          rt.tarea([&rt, &veces, &hechas, k] {
            rt.bloqueante([&veces, &hechas, k] {
              ++veces[k];
              hechas.sumar();
            });
          });
        }
      });
    }
    for (auto& t : hilos) t.join();
    ASSERT_TRUE(hechas.esperar(HILOS * POR_HILO));
  }
  for (auto& v : veces) EXPECT_EQ(v.load(), 1);
}

TEST(Concurrencia, ElTrabajoBloqueanteNoEsperaPorOtroBloqueado) {
  // Every piece waits until all are running at once: only a pool that starts a
  // thread for each of them gets there.
  constexpr int PIEZAS = 64;
  Contador en_marcha;
  std::atomic<bool> soltar{false};
  Contador terminadas;
  armadel::Runtime rt;
  for (int i = 0; i < PIEZAS; ++i) {
    rt.bloqueante([&] {
      en_marcha.sumar();
      while (!soltar) std::this_thread::sleep_for(1ms);
      terminadas.sumar();
    });
  }
  bool todas = en_marcha.esperar(PIEZAS, 30s);
  soltar = true;
  EXPECT_TRUE(todas) << en_marcha.valor() << " de " << PIEZAS;
  EXPECT_TRUE(terminadas.esperar(PIEZAS));
}

TEST(Concurrencia, ConcesionesYComprobacionesALaVez) {
  // Under the 512-entry limit nothing is emptied: every grant is found by its
  // own thread while the others grant and check.
  constexpr int HILOS = 8, POR_HILO = 60;
  zurvo::Autorizadas a;
  std::atomic<int> perdidas{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < HILOS; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < POR_HILO; ++i) {
        a.autorizar(ruta_de(h, i));
        if (a.esta_autorizada(ruta_de(h, i)) != ruta_de(h, i)) ++perdidas;
        if (a.esta_autorizada(ruta_de(h, i) + ".otro")) ++perdidas;
        a.esta_autorizada(ruta_de((h + 1) % HILOS, i));
      }
    });
  }
  for (auto& t : hilos) t.join();
  EXPECT_EQ(perdidas.load(), 0);
  EXPECT_EQ(a.tam(), static_cast<size_t>(HILOS * POR_HILO));
}

TEST(Concurrencia, ElLimiteDeConcesionesSeRespetaALaVez) {
  constexpr int HILOS = 8, POR_HILO = 300;
  zurvo::Autorizadas a;
  std::atomic<bool> fin{false};
  std::atomic<size_t> mayor{0};
  std::thread vigia([&] {
    while (!fin) {
      size_t t = a.tam();
      if (t > mayor) mayor = t;
    }
  });
  std::vector<std::thread> hilos;
  for (int h = 0; h < HILOS; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < POR_HILO; ++i) {
        a.autorizar(ruta_de(h, i));
        a.esta_autorizada(ruta_de(h, i));
      }
    });
  }
  for (auto& t : hilos) t.join();
  fin = true;
  vigia.join();
  EXPECT_LE(mayor.load(), zurvo::AUTORIZADAS_MAX);
  EXPECT_GE(a.tam(), 1u);
  EXPECT_LE(a.tam(), zurvo::AUTORIZADAS_MAX);
}

TEST(Concurrencia, EscuchasRegistradasYTomadasALaVez) {
  // Each registered descriptor ends closed exactly once: by the registry when a
  // later registration replaces it, or by whoever took it out.
  constexpr int HILOS = 8, POR_HILO = 100;
  zurvo::EscuchasDeAcceso escuchas;
  std::atomic<int> fallos{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < HILOS; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < POR_HILO; ++i) {
        auto puerto = static_cast<uint16_t>(1000 + h * POR_HILO + i);
        base::Descriptor fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!escuchas.registrar(puerto, std::move(fd))) ++fallos;
        auto tomado = escuchas.tomar(static_cast<uint16_t>(1000 + ((h + 1) % HILOS) * POR_HILO + i));
        if (!tomado.ok())
          ++fallos;
        else if (!tomado.valor().cerrar())
          ++fallos;
      }
    });
  }
  for (auto& t : hilos) t.join();
  EXPECT_EQ(fallos.load(), 0);
  int restantes = 0;
  for (int p = 1000; p < 1000 + HILOS * POR_HILO; ++p) {
    auto tomado = escuchas.tomar(static_cast<uint16_t>(p));
    ASSERT_TRUE(tomado.ok());
    if (tomado.valor().abierto()) {
      ++restantes;
      EXPECT_TRUE(tomado.valor().cerrar().ok());
    }
  }
  EXPECT_LE(restantes, 1);
}

}  // namespace
