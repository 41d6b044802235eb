// The progress throttle: which reports become "zr://progreso" events.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "armadel/headless.hpp"
#include "progreso.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using zurvo::Fase;

// Every reading is T0 plus an offset, so the outcomes depend only on differences between readings,
// including readings that go back in time.
const auto T0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

struct Informe {
  Fase fase;
  uint64_t bytes;
  uint64_t total;
  nanoseconds en;  // clock reading, relative to T0
  bool emitido;
};

void recorrer(const char* nombre, const std::vector<Informe>& informes) {
  SCOPED_TRACE(nombre);
  // One state per sequence, carried from report to report, so each expected flag depends on every
  // report before it.
  zurvo::EstadoProgreso estado;
  for (size_t i = 0; i < informes.size(); ++i) {
    const auto& x = informes[i];
    SCOPED_TRACE("informe " + std::to_string(i));
    EXPECT_EQ(zurvo::toca_emitir(estado, x.fase, x.bytes, x.total, T0 + x.en), x.emitido);
  }
}

TEST(Progreso, CuandoSeEmite) {
  const Fase H = Fase::huella, T = Fase::tabla;
  // Trace: the first report emits at 0; 119 is not enough; 120 emits. At 200 only 80 ms have
  // passed since the emission at 120, and at 239 only 119, so neither emits; 240 emits. The 120 ms
  // are measured from the last emission, not from the last report.
  recorrer("el primero siempre, luego uno por cada 120 ms", {{H, 10, 100, milliseconds(0), true},
                                                             {H, 20, 100, milliseconds(119), false},
                                                             {H, 30, 100, milliseconds(120), true},
                                                             {H, 40, 100, milliseconds(200), false},
                                                             {H, 50, 100, milliseconds(239), false},
                                                             {H, 60, 100, milliseconds(240), true},
                                                             {H, 70, 100, milliseconds(2000), true}});
  recorrer("119,999999 ms no basta; 120 ms exactos sí", {{H, 1, 9, nanoseconds(0), true},
                                                         {H, 2, 9, nanoseconds(119999999), false},
                                                         {H, 3, 9, nanoseconds(120000000), true}});
  // A change of phase emits, and so does bytes reaching total. Bytes past total (150 of 100) also
  // count as final and emit.
  recorrer("un cambio de fase y el final siempre", {{H, 10, 100, milliseconds(0), true},
                                                    {H, 100, 100, milliseconds(1), true},
                                                    {T, 5, 100, milliseconds(2), true},
                                                    {T, 50, 100, milliseconds(3), false},
                                                    {T, 100, 100, milliseconds(4), true},
                                                    {T, 150, 100, milliseconds(5), true}});
  // With total 0 only the first report emits. Later ones, even with bytes above 0, are throttled
  // like any other report, since nothing is treated as final.
  recorrer("con total 0 no hay final que alcanzar",
           {{T, 0, 0, milliseconds(0), true}, {T, 0, 0, milliseconds(10), false}, {T, 5, 0, milliseconds(50), false}});
  // Readings earlier than the last emission never reach 120 ms. The final report at 50 emits and
  // becomes the new reference, so 119 (69 ms later) waits and 170 (120 ms later) emits.
  recorrer("un reloj que retrocede no cuenta como tiempo", {{H, 10, 100, milliseconds(1000), true},
                                                            {H, 20, 100, milliseconds(500), false},
                                                            {H, 30, 100, milliseconds(0), false},
                                                            {T, 40, 100, milliseconds(0), true},
                                                            {T, 45, 100, milliseconds(60), false},
                                                            {T, 100, 100, milliseconds(50), true},
                                                            {T, 60, 100, milliseconds(119), false},
                                                            {T, 70, 100, milliseconds(170), true}});
}

// The second call is throttled at 1 ms. The third emits because the phase changes, carrying bytes
// 12 above total 10 unchanged. Payload keys come out in alphabetical order, each phase brings its
// own rotulo, and the event name sits beside the payload.
TEST(Progreso, LaCargaYElEvento) {
  std::vector<std::string> lineas;
  armadel::AplicacionHeadless app([&](const std::string& l) { lineas.push_back(l); });
  zurvo::EstadoProgreso estado;
  zurvo::emitir_progreso(estado, app, Fase::huella, 5, 10, T0);
  zurvo::emitir_progreso(estado, app, Fase::huella, 6, 10, T0 + milliseconds(1));
  zurvo::emitir_progreso(estado, app, Fase::tabla, 12, 10, T0 + milliseconds(2));
  ASSERT_EQ(lineas.size(), 2u);
  EXPECT_EQ(
      lineas[0],
      R"({"carga":{"bytes":5,"fase":"huella","rotulo":"Firmando el archivo","total":10},"evento":"zr://progreso"})");
  EXPECT_EQ(
      lineas[1],
      R"({"carga":{"bytes":12,"fase":"tabla","rotulo":"Leyendo y perfilando","total":10},"evento":"zr://progreso"})");
}

TEST(Progreso, UnaEmisionFallidaNoLlegaAlLlamadorNiCambiaElEstado) {
  int intentos = 0;
  armadel::AplicacionHeadless app([&](const std::string&) {
    ++intentos;
    throw std::runtime_error("sin oyentes");
  });
  zurvo::EstadoProgreso estado;
  EXPECT_NO_THROW(zurvo::emitir_progreso(estado, app, Fase::huella, 1, 10, T0));
  // After the listener throws, the state still records T0 and huella, so the second call 5 ms
  // later is throttled and the listener runs only once.
  ASSERT_TRUE(estado.ultima_emision);
  EXPECT_EQ(*estado.ultima_emision, T0);
  EXPECT_EQ(estado.ultima_fase, Fase::huella);
  EXPECT_NO_THROW(zurvo::emitir_progreso(estado, app, Fase::huella, 2, 10, T0 + milliseconds(5)));
  EXPECT_EQ(intentos, 1);
}

}  // namespace
