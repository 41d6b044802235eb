// Per-request cost of serving the app scheme from the embedded table: a small
// page (with its policy header) and a 5 MB script stored with Brotli.
#include <benchmark/benchmark.h>

#include "armadel/recursos.hpp"
#include "contexto.hpp"

armadel::ConjuntoRecursos banco_recursos();

namespace {

const armadel::Contexto& contexto() {
  static const armadel::Contexto ctx = [] {
    armadel::Contexto c;
    c.config.politica = zurvo::politica_configurada();
    c.recursos = banco_recursos();
    return c;
  }();
  return ctx;
}

void servir(benchmark::State& st, const char* ruta) {
  const auto& ctx = contexto();
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto r = armadel::servir_recurso(ctx, ruta);
    if (!r) {
      st.SkipWithError("asset missing");
      return;
    }
    bytes += r.valor().cuerpo.size();
    benchmark::DoNotOptimize(r.valor().cuerpo.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(servir, pagina_pequena, "/index.html");
BENCHMARK_CAPTURE(servir, script_5MB, "/assets/grande.js");
BENCHMARK_CAPTURE(servir, respaldo_a_index, "/no/existe");

}  // namespace

BENCHMARK_MAIN();
