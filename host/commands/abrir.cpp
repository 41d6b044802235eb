// The streaming open of a delimited file: pass 1 fingerprints it, pass 2 reads
// it through the reader and profiler; both report progress to the page.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archivo.hpp"
#include "armadel/fin.hpp"
#include "armadel/runtime.hpp"
#include "autorizadas.hpp"
#include "base/json.hpp"
#include "base/ruta.hpp"
#include "base/texto.hpp"
#include "formatos.hpp"
#include "nucleo/csv.hpp"
#include "nucleo/huella.hpp"
#include "ordenes.hpp"
#include "progreso.hpp"

namespace zurvo {

namespace {

constexpr const char* PREFIJO_LECTURA = "no se pudo ejecutar la lectura: ";

constexpr uint64_t MUESTRA_POR_DEFECTO = 200000;
constexpr uint64_t MUESTRA_MAX = 1000000;

std::string no_es_delimitado(std::string_view ruta) {
  std::string lista;
  for (auto e : FORMATOS_DELIMITADOS) lista.append(lista.empty() ? "." : ", .").append(e);
  return "El núcleo nativo sólo recorre texto delimitado en streaming (" + lista + "), y «" +
         base::utf8_con_reemplazo(ruta) +
         "» no lo es. Zurvo SÍ abre este archivo, por la otra puerta: los formatos binarios y columnares "
         "—.parquet, .arrow, .xlsx, .dta, .sav, .rds, .json— se leen enteros y los descodifica la aplicación. "
         "Si has llegado aquí es que el reparto de `P.vaEntero` no lo mandó por donde debía.";
}

bool extension_aceptada(std::string_view ruta) {
  std::string_view nombre = base::nombre_de_ruta(ruta);
  size_t punto = nombre.rfind('.');
  if (nombre.empty() || punto == std::string_view::npos || punto == 0) return false;
  std::string ext = base::utf8_con_reemplazo(nombre.substr(punto + 1));
  // No character outside ASCII lower-cases to a letter of the accepted
  // extensions, so ASCII lower-casing decides the same as full Unicode.
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(std::begin(FORMATOS_DELIMITADOS), std::end(FORMATOS_DELIMITADOS), ext) !=
         std::end(FORMATOS_DELIMITADOS);
}

// Each column's sample, sent to the page while the open goes on, so that the
// page parses it while the file is still being read: a read of the file's first
// rows on the runtime's blocking pool, beside pass 1, which stops once the
// sample is full (or after LIMITE bytes: the sample then waits for the reply),
// or once the end of the run has begun. Pass 2 makes the same sample again, and
// the page uses a piece only where the reply holds the same bytes.
class MuestraAdelantada {
 public:
  static constexpr uint64_t LIMITE = uint64_t{64} << 20;

  MuestraAdelantada(armadel::Runtime& runtime, const std::string& ruta, uint64_t muestra_max,
                    const armadel::Respondedor& respondedor)
      : estado_(std::make_shared<Estado>()) {
    // The task holds what it shares with this holder; the rest (the responder)
    // is touched only while this holder waits for it or after it has started.
    auto tarea = [estado = estado_, ruta, muestra_max, &respondedor] {
      {
        std::lock_guard<std::mutex> l(estado->m);
        if (estado->etapa == Etapa::abandonada) return;
        estado->etapa = Etapa::leyendo;
      }
      try {
        leer(*estado, ruta, muestra_max, respondedor);
      } catch (...) {
        // Without the pieces the reply carries the sample as it is.
      }
      std::lock_guard<std::mutex> l(estado->m);
      estado->etapa = Etapa::hecha;
      estado->cv.notify_all();
    };
    try {
      runtime.bloqueante(std::move(tarea));
    } catch (...) {
      // No thread to read it on: the reply carries the sample as it is. The
      // task may still be queued; it then finds itself abandoned.
      abandonar();
    }
  }
  MuestraAdelantada(const MuestraAdelantada&) = delete;
  MuestraAdelantada& operator=(const MuestraAdelantada&) = delete;
  // A read that has not started never will; one under way is waited for, as it
  // uses the responder.
  ~MuestraAdelantada() { abandonar(); }

  // The piece number of each column sent, once the read is over.
  std::map<size_t, uint64_t> numeros() && {
    std::unique_lock<std::mutex> l(estado_->m);
    estado_->cv.wait(l, [&] { return estado_->etapa == Etapa::hecha || estado_->etapa == Etapa::abandonada; });
    return std::move(estado_->numeros);
  }

 private:
  enum class Etapa { en_cola, leyendo, hecha, abandonada };
  struct Estado {
    std::mutex m;
    std::condition_variable cv;
    Etapa etapa = Etapa::en_cola;
    std::map<size_t, uint64_t> numeros;
  };

  void abandonar() {
    std::unique_lock<std::mutex> l(estado_->m);
    if (estado_->etapa == Etapa::en_cola) estado_->etapa = Etapa::abandonada;
    estado_->cv.wait(l, [&] { return estado_->etapa != Etapa::leyendo; });
  }

  static void leer(Estado& estado, const std::string& ruta, uint64_t muestra_max,
                   const armadel::Respondedor& respondedor) {
    auto abierto = abrir_autorizada(ruta);
    if (!abierto) return;
    const Archivo& archivo = abierto.valor();
    auto tam = archivo.tam();
    if (!tam) return;
    nucleo::OpcionesApertura opciones;
    opciones.muestra_max = muestra_max;
    std::atomic<bool> llena{false};
    opciones.al_llenar_muestra = [&](size_t columna, const nucleo::ValoresMuestra& valores) {
      llena = true;
      std::string texto;
      base::EscritorJson w(texto);
      nucleo::escribir_valores_json(w, valores);
      if (uint64_t numero = respondedor.adelantar(std::move(texto))) {
        std::lock_guard<std::mutex> cierre(estado.m);
        estado.numeros[columna] = numero;
      }
    };
    uint64_t leidos = 0;
    // Ending the input once the sample is full still lets the reader finish
    // the batch that filled it, for every column.
    auto fuente = [&](uint8_t* destino, size_t n) -> base::Resultado<size_t> {
      if (llena || leidos >= LIMITE || armadel::fin::empezado()) return size_t{0};
      auto r = archivo.leer(destino, n);
      if (r) leidos += r.valor();
      return r;
    };
    (void)nucleo::leer_delimitado(fuente, tam.valor(), opciones, [](uint64_t) {});
  }

  std::shared_ptr<Estado> estado_;
};

using Reportar = std::function<void(Fase, uint64_t, uint64_t)>;

// The reply once the file is read: the fingerprint, the table and the pieces
// of it sent ahead.
armadel::Respuesta respuesta_de_apertura(const nucleo::Huella& huella, nucleo::TablaLeida&& tabla,
                                         std::optional<MuestraAdelantada>& adelantada);

// A FIFO can be read only once: its bytes go to the fingerprint and to the
// reader together, in one pass, reported as the table's.
armadel::Respuesta leer_y_perfilar_fifo(const Archivo& archivo, const struct stat& st, const std::string& ruta,
                                        uint64_t limite, const Reportar& reportar);

}  // namespace

armadel::Respuesta leer_y_perfilar(const std::string& ruta, std::optional<uint64_t> muestra_max,
                                   armadel::Aplicacion& app, const armadel::Respondedor& respondedor) {
  using R = armadel::Respuesta;
  const uint64_t limite = muestra_max ? std::min(*muestra_max, MUESTRA_MAX) : MUESTRA_POR_DEFECTO;
  EstadoProgreso estado;
  Reportar reportar = [&](Fase fase, uint64_t bytes, uint64_t total) {
    emitir_progreso(estado, app, fase, bytes, total);
  };

  if (!extension_aceptada(ruta)) return R::fallo(no_es_delimitado(ruta));
  // Pass 1's file; a FIFO's writer has come once it is open.
  auto primero = abrir_autorizada(ruta);
  if (!primero) return R::fallo(primero.error());
  auto st = primero.valor().estado();
  if (!st) return R::fallo(st.error());
  if (S_ISFIFO(st.valor().st_mode)) return leer_y_perfilar_fifo(primero.valor(), st.valor(), ruta, limite, reportar);

  std::optional<MuestraAdelantada> adelantada;
  if (respondedor.adelanta() && limite > 0) adelantada.emplace(app.runtime(), ruta, limite, respondedor);
  const uint64_t total = static_cast<uint64_t>(st.valor().st_size);
  auto huella =
      nucleo::calcular_huella(primero.valor().fd(), ruta, [&](uint64_t n) { reportar(Fase::huella, n, total); });
  if (!huella) return R::fallo(huella.error());

  auto abierto = abrir_autorizada(ruta);
  if (!abierto) return R::fallo(abierto.error());
  const Archivo& archivo = abierto.valor();
  nucleo::OpcionesApertura opciones;
  opciones.muestra_max = limite;
  auto tabla = nucleo::leer_delimitado([&](uint8_t* destino, size_t n) { return archivo.leer(destino, n); },
                                       huella.valor().bytes, opciones,
                                       [&](uint64_t leidos) { reportar(Fase::tabla, leidos, total); });
  if (!tabla) return R::fallo(tabla.error());
  return respuesta_de_apertura(huella.valor(), std::move(tabla).valor(), adelantada);
}

namespace {

armadel::Respuesta respuesta_de_apertura(const nucleo::Huella& huella, nucleo::TablaLeida&& tabla,
                                         std::optional<MuestraAdelantada>& adelantada) {
  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("huella");
  nucleo::escribir_huella_json(w, huella);
  w.clave("tabla");
  std::vector<nucleo::TramoJson> valores_en;
  // Each column's sample goes once its list is written.
  nucleo::escribir_tabla_json(w, std::move(tabla), &valores_en);
  w.terminar_objeto();
  std::vector<armadel::PiezaAdelantada> piezas;
  if (adelantada) {
    for (auto [columna, numero] : std::move(*adelantada).numeros()) {
      if (columna < valores_en.size()) piezas.push_back({numero, valores_en[columna].desde, valores_en[columna].hasta});
    }
  }
  return armadel::Respuesta::ok(std::move(out), std::move(piezas));
}

armadel::Respuesta leer_y_perfilar_fifo(const Archivo& archivo, const struct stat& st, const std::string& ruta,
                                        uint64_t limite, const Reportar& reportar) {
  using R = armadel::Respuesta;
  auto huella = nucleo::HuellaEnCurso::empezar();
  if (!huella) return R::fallo(huella.error());
  nucleo::OpcionesApertura opciones;
  opciones.muestra_max = limite;
  auto fuente = [&](uint8_t* destino, size_t n) {
    auto r = archivo.leer(destino, n);
    if (r) huella.valor().anadir(destino, r.valor());
    return r;
  };
  auto tabla = nucleo::leer_delimitado(fuente, 0, opciones, [&](uint64_t leidos) { reportar(Fase::tabla, leidos, 0); });
  if (!tabla) return R::fallo(tabla.error());
  nucleo::Huella h = std::move(huella).valor().terminar(ruta, st);
  tabla.valor().bytes = h.bytes;
  std::optional<MuestraAdelantada> ninguna;
  return respuesta_de_apertura(h, std::move(tabla).valor(), ninguna);
}

}  // namespace

Contestacion zr_abrir(Peticion& p) {
  const std::string ruta = p.args.texto("ruta");
  const std::optional<uint64_t> muestra_max = p.args.entero_opcional("muestraMax");
  auto camino = p.app.estado<Autorizadas>().esta_autorizada(ruta);
  if (!camino) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  armadel::Aplicacion& app = p.app;
  return responder_desde_bloqueante(
      p, PREFIJO_LECTURA, [ruta = std::move(*camino), muestra_max, &app, respondedor = p.llamada.respondedor] {
        return leer_y_perfilar(ruta, muestra_max, app, *respondedor);
      });
}

}  // namespace zurvo
