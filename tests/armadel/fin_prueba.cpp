// The end of the run, each case in a process of its own: the end cannot be undone.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "armadel/fin.hpp"

namespace {

bool existe(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0;
}

TEST(FinDelProceso, UnaCarpetaRegistradaPorUnaEscrituraEnCursoSeQuitaIgual) {
  // The threadsafe style runs the death test in a fresh run of the test binary rather than a plain
  // fork, which suits bodies that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        char plantilla[] = "/tmp/zurvo-fin-XXXXXX";
        if (::mkdtemp(plantilla) == nullptr) std::_Exit(2);
        const std::string carpeta = std::string(plantilla) + "/trabajo";
        std::atomic<bool> escribiendo{false};
        std::thread t([&] {
          armadel::fin::Escritura w;
          escribiendo = true;
          // The end has begun and waits for this write, which now makes and
          // registers its folder.
          while (!armadel::fin::empezado()) std::this_thread::yield();
          ::mkdir(carpeta.c_str(), 0700);
          // Made with new and never deleted, so no destructor of it runs; exit code 0 needs the
          // folder gone after join, which leaves only the end to remove it.
          new armadel::fin::Hijo(carpeta);
        });
        while (!escribiendo) std::this_thread::yield();
        armadel::fin::empezar();
        t.join();
        const bool quedo = existe(carpeta);
        ::rmdir(carpeta.c_str());
        ::rmdir(plantilla);
        std::_Exit(quedo ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FinDelProceso, UnHijoVigiladoTrasEmpezarElFinSeMata) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child blocks in pause until a signal comes. The case passes only if the child died of
  // SIGKILL, so vigilar, called after empezar, must kill it at once rather than leave it running.
  EXPECT_EXIT(
      {
        pid_t pid = ::fork();
        if (pid == 0) {
          ::pause();
          ::_exit(0);
        }
        armadel::fin::empezar();
        armadel::fin::Hijo h("");
        h.vigilar(pid);
        int estado = 0;
        ::waitpid(pid, &estado, 0);
        std::_Exit(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
