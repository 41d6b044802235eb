#include "lanzar.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "base/error_os.hpp"

extern char** environ;

namespace zurvo {

std::optional<std::string> lanzar_sin_esperar(const std::string& programa, const std::vector<std::string>& argumentos) {
  std::vector<std::string> copia;
  copia.reserve(argumentos.size() + 1);
  copia.push_back(programa);
  copia.insert(copia.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (auto& a : copia) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int e = posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv.data(), environ);
  if (e != 0) return base::texto_error_os(e);
  std::thread([pid] {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace zurvo
