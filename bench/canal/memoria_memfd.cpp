// The window's resident size when a call's memfd comes in: sealed ones a web
// process of its own could send (all holes, or past the channel's largest
// argument) and one the channel's own sender makes, each handed to the
// receiving side (canal_mensajes::mapa_de_llamada) while its mapping is held.
//
//   memoria_memfd [GIB_HUECOS]
//
// Prints, per case, whether it was mapped, the time it took, and the resident
// size (VmRSS) and its peak (VmHWM) before and after, in MB.

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gtk/canal_mensajes.hpp"
#include "gtk/memfd.hpp"

namespace {

namespace cm = armadel::canal_mensajes;

// A line of /proc/self/status in MB.
double mb_de(const char* clave) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea)) {
    if (linea.rfind(clave, 0) == 0) return std::strtod(linea.c_str() + std::string(clave).size() + 1, nullptr) / 1024;
  }
  return -1;
}

int sellado_de(std::size_t tam, std::size_t escritos) {
  int fd = memfd_create("banco", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  std::string pagina(4096, 'x');
  for (std::size_t hecho = 0; hecho < escritos; hecho += pagina.size()) {
    if (pwrite(fd, pagina.data(), pagina.size(), static_cast<off_t>(hecho)) < 0) std::exit(1);
  }
  if (ftruncate(fd, static_cast<off_t>(tam)) != 0) std::exit(1);
  if (fcntl(fd, F_ADD_SEALS, armadel::memfd::SELLOS_FIJOS | F_SEAL_SEAL) != 0) std::exit(1);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t huecos = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2) << 30;
  struct Caso {
    std::string nombre;
    std::function<int()> hacer;
  };
  const std::vector<Caso> casos = {
      {std::to_string(huecos >> 30) + " GiB of holes behind one written page",
       [&] { return sellado_de(huecos + cm::RELLENO_LLAMADA, 4096); }},
      {"holes past the largest argument",
       [&] { return sellado_de(cm::ARGUMENTO_MAX + cm::RELLENO_LLAMADA + 1, 4096); }},
      {"256 MiB written by the channel's sender",
       [] {
         return armadel::memfd::crear_con(std::string(std::size_t{256} << 20, '7'), cm::RELLENO_LLAMADA, true).soltar();
       }},
  };
  std::printf("| case | mapped | time | VmRSS before → after | VmHWM before → after |\n|---|---|---|---|---|\n");
  for (const auto& c : casos) {
    int fd = c.hacer();
    const double rss = mb_de("VmRSS:"), pico = mb_de("VmHWM:");
    auto t0 = std::chrono::steady_clock::now();
    auto mapa = cm::mapa_de_llamada(fd);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("| %s | %s | %.2f ms | %.1f → %.1f MB | %.1f → %.1f MB |\n", c.nombre.c_str(), mapa ? "yes" : "no", ms,
                rss, mb_de("VmRSS:"), pico, mb_de("VmHWM:"));
    mapa.reset();
    close(fd);
  }
}
