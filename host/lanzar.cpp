#include "lanzar.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "base/lanzar.hpp"

namespace zurvo {

std::optional<std::string> lanzar_sin_esperar(const std::string& programa, const std::vector<std::string>& argumentos) {
  auto hijo = base::lanzar(base::Orden{programa, argumentos});
  if (!hijo) return hijo.error();
  std::thread([pid = hijo.valor().pid] {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace zurvo
