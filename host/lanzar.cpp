#include "lanzar.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "base/lanzar.hpp"

namespace zurvo {

nucleo::Resultado<void> lanzar_sin_esperar(const std::string& programa, const std::vector<std::string>& argumentos) {
  auto hijo = base::lanzar(base::Orden{programa, argumentos});
  if (!hijo) return nucleo::Resultado<void>::fallo(hijo.error());
  std::thread([pid = hijo.valor().pid] {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace zurvo
