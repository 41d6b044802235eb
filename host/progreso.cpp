/*
 * Throttles and sends the progress reports of a file pass. toca_emitir decides from the
 * caller-held EstadoProgreso whether a report goes out and records it when it does. carga_progreso
 * builds the JSON payload. emitir_progreso joins the two and sends on EVENTO_PROGRESO, swallowing
 * any failure.
 */
#include "progreso.hpp"

#include <string>

#include "base/json.hpp"

namespace zurvo {

namespace {

// Any phase other than huella gets the table's value and label.
const char* valor_de(Fase f) { return f == Fase::huella ? "huella" : "tabla"; }
const char* rotulo_de(Fase f) { return f == Fase::huella ? "Firmando el archivo" : "Leyendo y perfilando"; }

}  // namespace

bool toca_emitir(EstadoProgreso& estado, Fase fase, uint64_t bytes, uint64_t total,
                 std::chrono::steady_clock::time_point ahora) {
  // A report is sent when nothing has been sent yet, the phase changed, the pass is complete
  // (bytes reached a nonzero total), or 120 ms passed. For example, after a send at 0 ms, reports
  // at 50 and 100 ms are dropped and one at 130 ms goes out. With total 0, only time and phase
  // count.
  bool emitir = !estado.ultima_emision || !estado.ultima_fase || *estado.ultima_fase != fase ||
                (total > 0 && bytes >= total) ||
                // A clock reading earlier than the last emission counts as no time elapsed.
                (ahora >= *estado.ultima_emision && ahora - *estado.ultima_emision >= PROGRESO_INTERVALO);
  if (!emitir) return false;
  // The state changes only on a send, so dropped reports never push the interval back.
  estado.ultima_emision = ahora;
  estado.ultima_fase = fase;
  return true;
}

std::string carga_progreso(Fase fase, uint64_t bytes, uint64_t total) {
  std::string out;
  base::EscritorJson w(out);
  // Keys are written in ascending order.
  w.empezar_objeto();
  w.clave("bytes");
  w.entero(bytes);
  w.clave("fase");
  w.texto(valor_de(fase));
  w.clave("rotulo");
  w.texto(rotulo_de(fase));
  w.clave("total");
  w.entero(total);
  w.terminar_objeto();
  return out;
}

void emitir_progreso(EstadoProgreso& estado, armadel::Aplicacion& app, Fase fase, uint64_t bytes, uint64_t total,
                     std::chrono::steady_clock::time_point ahora) {
  if (!toca_emitir(estado, fase, bytes, total, ahora)) return;
  try {
    app.emitir(EVENTO_PROGRESO, carga_progreso(fase, bytes, total));
  } catch (...) {
    // A lost progress line never stops the read.
  }
}

void emitir_progreso(EstadoProgreso& estado, armadel::Aplicacion& app, Fase fase, uint64_t bytes, uint64_t total) {
  emitir_progreso(estado, app, fase, bytes, total, std::chrono::steady_clock::now());
}

}  // namespace zurvo
