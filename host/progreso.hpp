#pragma once
// The progress of a file pass, sent to the page as "zr://progreso", throttled
// so that the page repaints about eight times a second per pass.

#include <chrono>
#include <cstdint>
#include <optional>

#include "armadel/aplicacion.hpp"

namespace zurvo {

inline constexpr const char* EVENTO_PROGRESO = "zr://progreso";
inline constexpr std::chrono::nanoseconds PROGRESO_INTERVALO = std::chrono::milliseconds(120);

enum class Fase { huella, tabla };

// The throttle state of one open; both fields start absent.
struct EstadoProgreso {
  std::optional<std::chrono::steady_clock::time_point> ultima_emision;
  std::optional<Fase> ultima_fase;
};

// Decides whether the report is sent and, when it is, records it in the state.
bool toca_emitir(EstadoProgreso& estado, Fase fase, uint64_t bytes, uint64_t total,
                 std::chrono::steady_clock::time_point ahora);

// The payload {bytes, fase, rotulo, total}.
std::string carga_progreso(Fase fase, uint64_t bytes, uint64_t total);

// Reads the clock, and emits when toca_emitir says so; never fails.
void emitir_progreso(EstadoProgreso& estado, armadel::Aplicacion& app, Fase fase, uint64_t bytes, uint64_t total);
void emitir_progreso(EstadoProgreso& estado, armadel::Aplicacion& app, Fase fase, uint64_t bytes, uint64_t total,
                     std::chrono::steady_clock::time_point ahora);

}  // namespace zurvo
