// The project and runner commands through the real dispatcher on the headless
// back end, without the driver's line reading: what the commands themselves cost.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include "armadel/headless.hpp"
#include "autorizadas.hpp"
#include "base/json.hpp"
#include "despachar.hpp"

// The process environment, passed to posix_spawnp so python3 runs with the same variables.
extern char** environ;

namespace {

constexpr std::size_t MIB = 1048576;

// Holds a headless app that discards its output, with the command dispatcher installed and one
// authorized folder inside a fresh temporary root. The root is removed on destruction.
struct Entorno {
  armadel::AplicacionHeadless app{[](const std::string&) {}};
  std::string raiz;
  std::string carpeta;

  Entorno() {
    char plantilla[] = "/tmp/bench-proyecto-XXXXXX";
    if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
    raiz = plantilla;
    carpeta = raiz + "/proyecto";
    std::filesystem::create_directory(carpeta);
    std::filesystem::create_directory(raiz + "/tmp");
    // TMPDIR points inside the root, so temporary files made through TMPDIR during the run go
    // under it and are removed with it.
    setenv("TMPDIR", (raiz + "/tmp").c_str(), 1);
    app.gestionar(std::make_shared<zurvo::Autorizadas>());
    // Only `carpeta` is authorized; the commands below all name it as their folder.
    app.estado<zurvo::Autorizadas>().autorizar(carpeta);
    app.al_recibir_orden(zurvo::despachar_orden);
  }
  ~Entorno() { std::filesystem::remove_all(raiz); }

  // Makes the reply synchronous: the respondedor fills the promise and f.get() waits for it, so
  // `p` is still alive when it is answered. A response that is not ok throws, carrying the
  // command's name.
  armadel::Respuesta llamar(const std::string& orden, const std::string& args) {
    std::promise<armadel::Respuesta> p;
    auto f = p.get_future();
    armadel::Llamada l;
    l.nombre = orden;
    l.args_json = args;
    l.respondedor = std::make_shared<armadel::Respondedor>([&p](armadel::Respuesta r) { p.set_value(std::move(r)); });
    app.recibir(std::move(l));
    auto r = f.get();
    if (!r.es_ok()) throw std::runtime_error(orden + ": " + r.contenido());
    return r;
  }
};

// One environment is shared by every benchmark. It is made on first use and torn down at exit.
Entorno& entorno() {
  static Entorno e;
  return e;
}

std::string nombre(int n) { return "archivo " + std::to_string(n) + ".txt"; }

// Builds 24 [name, content] pairs, where content n is 1 MiB of the letter 'a'+n ('a' to 'x'). That
// is about 24 MiB of JSON, built before any timing.
std::string args_escribir() {
  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("archivos");
  w.empezar_lista();
  for (int n = 0; n < 24; ++n) {
    w.empezar_lista();
    w.texto(nombre(n));
    w.texto(std::string(MIB, static_cast<char>('a' + n)));
    w.terminar_lista();
  }
  w.terminar_lista();
  w.clave("carpeta");
  w.texto(entorno().carpeta);
  w.terminar_objeto();
  return out;
}

std::string args_leer() {
  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("carpeta");
  w.texto(entorno().carpeta);
  w.clave("nombres");
  w.empezar_lista();
  for (int n = 0; n < 24; ++n) w.texto(nombre(n));
  w.terminar_lista();
  w.terminar_objeto();
  return out;
}

void BM_proyecto_escribir_24x1MiB(benchmark::State& s) {
  auto args = args_escribir();
  for (auto _ : s) entorno().llamar("zr_proyecto_escribir", args);
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 24 * MIB);
}

void BM_proyecto_leer_24x1MiB(benchmark::State& s) {
  // The files are written once before timing, so every read finds all 24 of them.
  entorno().llamar("zr_proyecto_escribir", args_escribir());
  auto args = args_leer();
  for (auto _ : s) benchmark::DoNotOptimize(entorno().llamar("zr_proyecto_leer", args));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 24 * MIB);
}

// The interpreter's own start and end, for comparison with the command.
void BM_python3_c_pass(benchmark::State& s) {
  // Spawns and reaps `python3 -c pass`. If python3 cannot be spawned, the run is marked skipped
  // and stops.
  for (auto _ : s) {
    char a0[] = "python3", a1[] = "-c", a2[] = "pass";
    char* argv[] = {a0, a1, a2, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) {
      s.SkipWithError("python3 not on PATH");
      return;
    }
    int estado;
    waitpid(pid, &estado, 0);
  }
}

void BM_correr_python_vacio(benchmark::State& s) {
  // An empty data set and a script of `pass`, so the time is the command's own overhead, to set
  // against BM_python3_c_pass.
  const std::string args = R"({"datosCsv":"","interprete":"python","script":"pass"})";
  for (auto _ : s) benchmark::DoNotOptimize(entorno().llamar("zr_correr", args));
}

BENCHMARK(BM_proyecto_escribir_24x1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_proyecto_leer_24x1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_python3_c_pass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_correr_python_vacio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
