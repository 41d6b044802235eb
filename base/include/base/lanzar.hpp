#pragma once
// Starting a program: an argument vector (never a shell), only the three
// standard streams, default signal dispositions and an empty signal mask.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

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

  std::string programa;                // a bare name is looked up on PATH
  std::vector<std::string> argumentos; // after argv[0], which is `programa`
  Flujo entrada = Flujo::heredado;
  Flujo salida = Flujo::heredado;
  Flujo error = Flujo::heredado;
  std::string carpeta;                 // the child's working folder; empty: the caller's
};

// A started child. Each pipe end is the caller's to close (-1 when the stream
// is not a pipe); all are close-on-exec. The caller reaps `pid`.
struct Hijo {
  pid_t pid = -1;
  int entrada = -1;  // write end of the child's standard input
  int salida = -1;   // read end of its standard output
  int error = -1;    // read end of its standard error
};

// Starts the program; the os-error text when it cannot be started.
Resultado<Hijo> lanzar(const Orden& orden);

// Replaces the running process with the program at `ruta` (no PATH lookup)
// under the same rules. Returns only when it fails, with the os-error text.
std::string reemplazar_proceso(const std::string& ruta, const std::vector<std::string>& argv);

}  // namespace base
