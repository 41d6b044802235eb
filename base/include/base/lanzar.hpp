#pragma once
// Starting a program: an argument vector (never a shell), only the three
// standard streams, default signal dispositions and an empty signal mask.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "base/descriptor.hpp"
#include "base/resultado.hpp"

namespace base {

// What each standard stream of the child is.
enum class Flujo {
  heredado,  // the caller's own
  nulo,      // /dev/null
  tubo,      // a pipe whose other end the caller gets
};

struct Orden {
  Orden(std::string p, std::vector<std::string> a) : programa(std::move(p)), argumentos(std::move(a)) {}

  std::string programa;                 // a bare name is looked up on PATH
  std::vector<std::string> argumentos;  // after argv[0], which is `programa`
  Flujo entrada = Flujo::heredado;
  Flujo salida = Flujo::heredado;
  Flujo error = Flujo::heredado;
  std::string carpeta;  // the child's working folder; empty: the caller's
};

// A started child. The caller holds the pipe ends (empty when the stream is not
// a pipe), all close-on-exec, and reaps `pid`.
struct Hijo {
  pid_t pid = -1;
  Descriptor entrada;  // write end of the child's standard input
  Descriptor salida;   // read end of its standard output
  Descriptor error;    // read end of its standard error
};

// Starts the program; the os-error text when it cannot be started.
Resultado<Hijo> lanzar(const Orden& orden);

// Replaces the running process with the program at `ruta` (no PATH lookup)
// under the same rules. Returns only when it fails, with the os-error text.
std::string reemplazar_proceso(const std::string& ruta, const std::vector<std::string>& argv);

}  // namespace base
