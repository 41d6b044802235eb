// Decoding a large string argument the way a command reads it (`texto`), from
// a text parsed where it lies, as a large call's memfd is: plain, and with an
// escape every 100 bytes (a delimited file's lines, say). Each read makes its
// string in fresh memory, as a call does. And a large array of byte values, as
// zr_guardar_bytes reads it (`bytes`).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/argumentos.hpp"

namespace {

void texto_de_100mb(benchmark::State& st, bool con_escapes) {
  std::string json = "{\"texto\":\"";
  const std::string trozo = con_escapes ? std::string(98, 'x') + "\\n" : std::string(100, 'x');
  for (int i = 0; i < 1'000'000; ++i) json += trozo;
  json += "\"}";
  const std::size_t largo = json.size();
  json.append(64, '\0');
  std::size_t bytes = 0;
  for (auto _ : st) {
    base::Argumentos a("zr_banco", std::string_view(json.data(), largo), json.size());
    std::string s = a.texto("texto");
    bytes += s.size();
    benchmark::DoNotOptimize(s.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(texto_de_100mb, sin_escapes, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(texto_de_100mb, con_escapes, true)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10 million byte values written as the page's JSON.stringify writes them.
void bytes_de_10_millones(benchmark::State& st) {
  std::string json = "{\"datos\":[";
  for (int i = 0; i < 10'000'000; ++i) {
    if (i > 0) json.push_back(',');
    json += std::to_string(i % 256);
  }
  json += "]}";
  const std::size_t largo = json.size();
  json.append(64, '\0');
  std::size_t n = 0;
  for (auto _ : st) {
    base::Argumentos a("zr_banco", std::string_view(json.data(), largo), json.size());
    std::vector<uint8_t> v = a.bytes("datos");
    n += v.size();
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(static_cast<int64_t>(n));
}

BENCHMARK(bytes_de_10_millones)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
