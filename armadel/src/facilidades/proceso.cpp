// The process facility: exit with a code, and relaunch the running program.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "armadel/facilidades.hpp"
#include "armadel/fin.hpp"
#include "base/argumentos.hpp"
#include "base/lanzar.hpp"

namespace armadel {

namespace {

std::vector<std::string>& argumentos() {
  static std::vector<std::string> a;
  return a;
}

// The program's path at start, read before any update could replace the file.
std::string& programa() {
  static std::string p;
  return p;
}

class FacilidadProceso : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"process"}; }

  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view, std::string_view comando) override {
    if (comando == "exit") {
      base::Argumentos args(comando, llamada.argumentos());
      app.salir(args.entero_i32_opcional("code").value_or(0));
    }
    if (comando == "restart") app.relanzar();
    return false;
  }
};

}  // namespace

const std::string& ruta_del_programa() { return programa(); }

void recordar_argumentos(int argc, char** argv) {
  argumentos().assign(argv, argv + argc);
  char ruta[4096];
  ssize_t n = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
  programa() = n > 0 ? std::string(ruta, static_cast<size_t>(n)) : std::string();
  // Replaced already (by an update that finished as this run started): the
  // path is still the program's.
  constexpr std::string_view BORRADO = " (deleted)";
  if (programa().ends_with(BORRADO)) programa().resize(programa().size() - BORRADO.size());
}

void Aplicacion::relanzar() {
  antes_de_terminar();
  fin::empezar();
  // Only the output streams: a reader blocked on stdin holds its lock, and
  // flushing every stream would wait for that reader.
  std::fflush(stdout);
  std::fflush(stderr);
  // The installed program may have been replaced: start whatever is at its path now.
  const std::string& p = programa().empty() ? argumentos().at(0) : programa();
  std::string e = base::reemplazar_proceso(p, argumentos());
  std::fprintf(stderr, "no se pudo relanzar: %s\n", e.c_str());
  std::_Exit(1);
}

std::unique_ptr<Facilidad> facilidad_proceso() { return std::make_unique<FacilidadProceso>(); }

}  // namespace armadel
