#include "correr_script.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "archivo.hpp"
#include "armadel/fin.hpp"
#include "base/error_os.hpp"
#include "base/json.hpp"
#include "base/lanzar.hpp"
#include "base/temporal.hpp"
#include "base/texto.hpp"

namespace zurvo {

namespace {

using Reloj = std::chrono::steady_clock;

constexpr int INTENTOS_CARPETA = 64;
constexpr auto INTERVALO = std::chrono::milliseconds(200);
// After the interpreter has ended, a process it started may still hold the
// pipes open: the rest of the output is read for this long at most.
constexpr auto LECTURA_FINAL_MAX = std::chrono::seconds(3);
constexpr std::size_t RETENIDO_MAX = CORRER_SALIDA_MAX + 4;
constexpr std::string_view MARCA_RECORTE = "\n… (salida recortada por Zurvo)";

constexpr const char* CARPETA_OCUPADA = "no se pudo crear un directorio temporal";

std::string no_se_pudo_crear(int e) { return "no se pudo crear el directorio temporal: " + base::texto_error_os(e); }
std::string no_se_pudo_escribir_tabla(const std::string& e) { return "no se pudo escribir la tabla: " + e; }
std::string no_se_pudo_escribir_script(const std::string& e) { return "no se pudo escribir el script: " + e; }
std::string no_se_pudo_esperar(int e) { return "no se pudo esperar al proceso: " + base::texto_error_os(e); }
std::string no_se_pudo_leer(int e) { return "no se pudo leer la salida: " + base::texto_error_os(e); }
std::string no_se_encontro(const std::vector<std::string>& candidatos, const std::string& motivo,
                           std::string_view interprete) {
  std::string lista;
  for (const auto& c : candidatos) {
    if (!lista.empty()) lista += " ni ";
    lista += "«" + c + "»";
  }
  return "no se encontró " + lista + " en el PATH (" + motivo + "). Zurvo no trae " +
         (interprete == "r" ? "R" : "Python") + " dentro: usa el que tengas instalado.";
}

// Shared by every call of the process: each attempt takes the next number.
std::atomic<uint32_t> siguiente_intento{0};

std::string unir(std::string carpeta, std::string_view nombre) {
  if (carpeta.empty() || carpeta.back() != '/') carpeta.push_back('/');
  carpeta.append(nombre);
  return carpeta;
}

// Once the end of the run has begun it removes the folder itself, and until
// then it waits for a removal under way: the two never remove it side by side
// (each could fail on what the other took away, and leave the folder).
void quitar(const std::string& carpeta) {
  armadel::fin::Escritura quitando;
  std::error_code ec;
  std::filesystem::remove_all(carpeta, ec);
}

using base::Hijo;

// Starts one candidate in `carpeta`, its output and error read without
// blocking; the os-error text of the failure otherwise.
base::Resultado<Hijo> lanzar(const std::string& candidato, const std::string& archivo_script,
                             const std::string& carpeta) {
  base::Orden orden{candidato, {archivo_script}};
  orden.entrada = base::Flujo::nulo;
  orden.salida = orden.error = base::Flujo::tubo;
  orden.carpeta = carpeta;
  auto h = base::lanzar(orden);
  if (!h) return base::Resultado<Hijo>::fallo(h.error());
  fcntl(h.valor().salida.fd(), F_SETFL, O_NONBLOCK);
  fcntl(h.valor().error.fd(), F_SETFL, O_NONBLOCK);
  return h;
}

// Both pipes of a running interpreter, read as output arrives so that it never
// waits for room in a full pipe.
class Lector {
 public:
  explicit Lector(Hijo& h) : fds_{&h.salida, &h.error} {}

  bool abiertos() const { return fds_[0]->abierto() || fds_[1]->abierto(); }
  std::optional<int> fallo() const { return fallo_; }
  const std::string& retenido(int i) const { return retenido_[i]; }

  // Reads whatever arrives until `hasta`, or until both pipes have ended.
  void leer_hasta(Reloj::time_point hasta) {
    for (;;) {
      auto ahora = Reloj::now();
      if (ahora >= hasta || !abiertos()) return;
      pollfd p[2];
      nfds_t n = 0;
      int cual[2];
      for (int i = 0; i < 2; ++i) {
        if (!fds_[i]->abierto()) continue;
        p[n] = pollfd{fds_[i]->fd(), POLLIN, 0};
        cual[n++] = i;
      }
      auto resto = std::chrono::duration_cast<std::chrono::nanoseconds>(hasta - ahora);
      timespec ts{static_cast<time_t>(resto.count() / 1000000000), static_cast<long>(resto.count() % 1000000000)};
      int r = ppoll(p, n, &ts, nullptr);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        terminar_con(errno);
        return;
      }
      for (nfds_t k = 0; k < n; ++k) {
        if (p[k].revents != 0) leer_de(cual[k]);
      }
    }
  }

 private:
  void leer_de(int i) {
    char bloque[65536];
    for (;;) {
      ssize_t n = read(fds_[i]->fd(), bloque, sizeof bloque);
      if (n > 0) {
        retener(retenido_[i], std::string_view(bloque, static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0 && !fallo_) fallo_ = errno;
      *fds_[i] = {};
      return;
    }
  }

  void terminar_con(int e) {
    if (!fallo_) fallo_ = e;
    *fds_[0] = {};
    *fds_[1] = {};
  }

  base::Descriptor* fds_[2];
  std::string retenido_[2];
  std::optional<int> fallo_;
};

int esperar(pid_t pid, int* estado, int opciones) {
  int r;
  do {
    r = waitpid(pid, estado, opciones);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

std::optional<Programa> programa(std::string_view interprete) {
  if (interprete == "python") return Programa{{"python3", "python"}, "analisis.py"};
  if (interprete == "r") return Programa{{"Rscript"}, "analisis.R"};
  return std::nullopt;
}

void retener(std::string& retenido, std::string_view bloque) {
  if (retenido.size() >= RETENIDO_MAX) return;
  retenido.append(bloque.substr(0, RETENIDO_MAX - retenido.size()));
}

std::pair<std::string, bool> unir_salida(std::string_view salida, std::string_view error) {
  // Decoding never shortens a text, and only the last three bytes kept of a
  // stream can decode otherwise than in the whole stream: a stream cut at
  // RETENIDO_MAX still yields more than CORRER_SALIDA_MAX exact bytes.
  std::string texto = base::utf8_con_reemplazo(salida);
  base::anadir_utf8_con_reemplazo(texto, error);
  if (texto.size() <= CORRER_SALIDA_MAX) return {std::move(texto), false};
  std::size_t corte = CORRER_SALIDA_MAX;
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  texto.resize(corte);
  texto.append(MARCA_RECORTE);
  return {std::move(texto), true};
}

base::Resultado<std::string> correr_script(std::string_view interprete, const std::vector<std::string>& candidatos,
                                           const std::string& archivo_script, std::string_view script,
                                           std::string_view tabla, std::chrono::nanoseconds limite) {
  using R = base::Resultado<std::string>;

  // The folder: readable by the user alone, since it holds the user's table in a shared directory.
  std::string temporal = base::directorio_temporal();
  std::string pid = std::to_string(static_cast<unsigned long>(getpid()));
  std::string carpeta;
  // The end of the run kills the interpreter and removes its folder; it waits
  // for the folder's registration, or the folder is never made.
  std::optional<armadel::fin::Hijo> vigilado;
  for (int i = 0;; ++i) {
    if (i == INTENTOS_CARPETA) return R::fallo(CARPETA_OCUPADA);
    uint32_t n = siguiente_intento.fetch_add(1);
    carpeta = unir(temporal, "zurvo-correr-" + pid + "-" + std::to_string(n));
    armadel::fin::Escritura creando;
    if (mkdir(carpeta.c_str(), 0700) == 0) {
      vigilado.emplace(carpeta);
      break;
    }
    if (errno != EEXIST) return R::fallo(no_se_pudo_crear(errno));
  }

  // The table and the script, byte for byte.
  if (auto e = escribir_todo(unir(carpeta, "datos.csv"), tabla); !e) {
    quitar(carpeta);
    return R::fallo(no_se_pudo_escribir_tabla(e.error()));
  }
  if (auto e = escribir_todo(unir(carpeta, archivo_script), script); !e) {
    quitar(carpeta);
    return R::fallo(no_se_pudo_escribir_script(e.error()));
  }

  // The first candidate that starts.
  const auto inicio = Reloj::now();
  std::optional<Hijo> hijo;
  std::string motivo;
  for (const auto& c : candidatos) {
    auto h = lanzar(c, archivo_script, carpeta);
    if (h) {
      hijo = std::move(h).valor();
      break;
    }
    motivo = h.error();
  }
  if (!hijo) {
    quitar(carpeta);
    return R::fallo(no_se_encontro(candidatos, motivo, interprete));
  }
  vigilado->vigilar(hijo->pid);

  // Look at it every interval while reading its output; kill it past the limit.
  Lector lector(*hijo);
  int estado = 0;
  bool vencio = false;
  bool estado_conocido = false;
  for (;;) {
    int r = esperar(hijo->pid, &estado, WNOHANG);
    if (r < 0) {
      int e = errno;
      hijo->salida = {};
      hijo->error = {};
      quitar(carpeta);
      return R::fallo(no_se_pudo_esperar(e));
    }
    if (r == hijo->pid) {
      estado_conocido = true;
      break;
    }
    auto transcurrido = std::max(Reloj::duration::zero(), Reloj::now() - inicio);
    if (transcurrido > limite) {
      kill(hijo->pid, SIGKILL);
      estado_conocido = esperar(hijo->pid, &estado, 0) == hijo->pid;
      vencio = true;
      break;
    }
    auto siguiente = Reloj::now() + INTERVALO;
    lector.leer_hasta(siguiente);
    std::this_thread::sleep_until(siguiente);
  }

  // The rest of the output, bounded in time.
  lector.leer_hasta(Reloj::now() + LECTURA_FINAL_MAX);
  hijo->salida = {};
  hijo->error = {};

  // The folder goes, whatever the run gave; a failed read is the answer.
  quitar(carpeta);
  if (auto e = lector.fallo()) return R::fallo(no_se_pudo_leer(*e));

  // The reply: the output (cut to its limit), the exit code, the time taken.
  auto [salida, recortada] = unir_salida(lector.retenido(0), lector.retenido(1));
  int64_t codigo = -1;
  if (!vencio && estado_conocido && WIFEXITED(estado)) codigo = WEXITSTATUS(estado);
  double segundos = std::chrono::duration<double>(std::max(Reloj::duration::zero(), Reloj::now() - inicio)).count();

  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("codigo");
  w.entero_con_signo(codigo);
  w.clave("interprete");
  w.texto(interprete);
  w.clave("programa");
  w.empezar_lista();
  for (const auto& c : candidatos) w.texto(c);
  w.terminar_lista();
  w.clave("recortada");
  w.booleano(recortada);
  w.clave("salida");
  w.texto(salida);
  w.clave("segundos");
  w.numero(segundos);
  w.clave("vencioElTiempo");
  w.booleano(vencio);
  w.terminar_objeto();
  return out;
}

}  // namespace zurvo
