#include "lanzar.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <memory>

#include "armadel/fin.hpp"
#include "base/lanzar.hpp"

namespace zurvo {

base::Resultado<void> lanzar_sin_esperar(armadel::Runtime& runtime, const std::string& programa,
                                         const std::vector<std::string>& argumentos) {
  auto hijo = base::lanzar(base::Orden{programa, argumentos});
  if (!hijo) return base::Resultado<void>::fallo(hijo.error());
  const pid_t pid = hijo.valor().pid;
  // Registered until it is reaped: the end of the run kills it through its
  // process descriptor, which a later process with the same number never shares.
  auto vigilado = std::make_shared<armadel::fin::Hijo>(std::string());
  vigilado->vigilar(pid);
  runtime.bloqueante([vigilado, pid] {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  });
  return {};
}

}  // namespace zurvo
