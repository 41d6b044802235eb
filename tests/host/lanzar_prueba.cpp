// A program started without waiting for it: reaped by the runtime once it
// ends, killed by the end of the run while it still runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "armadel/fin.hpp"
#include "armadel/runtime.hpp"
#include "lanzar.hpp"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The children of this process whose name is `nombre`, zombies included.
std::vector<pid_t> hijos_llamados(const std::string& nombre) {
  std::vector<pid_t> hallados;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream f(e.path() / "stat");
    std::string pid, comm, estado;
    pid_t padre = 0;
    if (!(f >> pid >> comm >> estado >> padre)) continue;
    if (padre == getpid() && comm == "(" + nombre + ")") hallados.push_back(std::stoi(pid));
  }
  return hallados;
}

// Waits up to a generous time for `listo`.
template <class F>
bool con_el_tiempo(F listo) {
  for (auto hasta = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < hasta;) {
    if (listo()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return listo();
}

// A folder with `nombre` linked to `programa`: the child is known by that name.
struct ProgramaConNombre {
  ProgramaConNombre(const std::string& nombre, const std::string& programa)
      : carpeta(fs::temp_directory_path() / ("zurvo-lanzar-" + std::to_string(getpid()) + "-" + nombre)),
        ruta((carpeta / nombre).string()) {
    fs::create_directories(carpeta);
    fs::remove(ruta);  // a death test's child makes it again
    fs::create_symlink(programa, ruta);
  }
  ~ProgramaConNombre() { fs::remove_all(carpeta); }
  fs::path carpeta;
  std::string ruta;
};

TEST(LanzarSinEsperar, ElProgramaCorreYSeCosechaAlTerminar) {
  ProgramaConNombre sh("zrcosechado", "/bin/sh");
  const fs::path marca = sh.carpeta / "corrio";
  armadel::Runtime runtime;
  auto r = zurvo::lanzar_sin_esperar(runtime, sh.ruta, {"-c", "echo > '" + marca.string() + "'"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(con_el_tiempo([&] { return fs::exists(marca); }));
  // No zombie is left behind.
  EXPECT_TRUE(con_el_tiempo([&] { return hijos_llamados("zrcosechado").empty(); }));
}

TEST(LanzarSinEsperar, UnProgramaQueNoEstaDaElErrorDelSistema) {
  armadel::Runtime runtime;
  auto r = zurvo::lanzar_sin_esperar(runtime, "zr-no-existe-este-programa", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(LanzarSinEsperar, ElFinDelProcesoMataAlQueSigueCorriendo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ProgramaConNombre sleep_("zrdormido", "/bin/sleep");
  EXPECT_EXIT(
      {
        auto* runtime = new armadel::Runtime;  // the end of the run leaves it as it is
        if (!zurvo::lanzar_sin_esperar(*runtime, sleep_.ruta, {"600"})) std::_Exit(2);
        if (!con_el_tiempo([] { return !hijos_llamados("zrdormido").empty(); })) std::_Exit(3);
        const pid_t pid = hijos_llamados("zrdormido").front();
        armadel::fin::empezar();
        // Killed, then reaped by the runtime: the number is gone.
        const bool ido = con_el_tiempo([&] { return !fs::exists("/proc/" + std::to_string(pid)); });
        fs::remove_all(sleep_.carpeta);  // this process's own, made when it ran the test again
        std::_Exit(ido ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
