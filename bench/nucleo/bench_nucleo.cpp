// Core throughput: the reader and profiler, the fingerprint against raw EVP,
// base64, JSON writing, UTF-8 validation.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/texto.hpp"
#include "generador.hpp"
#include "nucleo/base64.hpp"
#include "nucleo/csv.hpp"
#include "nucleo/huella.hpp"

namespace {

// Builds the 1,000,000-row reference CSV once, on first use, from the fixed seed 42. Every
// benchmark that reads it therefore measures the same bytes, and building it stays outside their
// timed loops.
const std::string& csv_de_referencia() {
  static const std::string s = [] {
    std::string t = generador::CABECERA;
    uint64_t semilla = 42;
    for (uint64_t i = 0; i < 1000000; ++i) generador::anadir_fila(t, i, semilla);
    return t;
  }();
  return s;
}

// The open's pass 2 (head, separator, line ends, blocks) served from memory.
base::Resultado<nucleo::TablaLeida> abrir_de_memoria(std::string_view s, const nucleo::OpcionesLector& o) {
  // `i` is the read offset shared with the lambda. Each call copies min(n, bytes left) and
  // advances `i`, so a 10-byte `s` read with n=8 gives 8, then 2, then 0; the 0 marks the end of
  // input.
  size_t i = 0;
  auto fuente = [&](uint8_t* destino, size_t n) -> base::Resultado<size_t> {
    size_t k = std::min(n, s.size() - i);
    std::memcpy(destino, s.data() + i, k);
    i += k;
    return k;
  };
  nucleo::OpcionesApertura a;
  a.lector = o;
  // The whole string's size is given as the expected total. The progress callback does nothing, so
  // no reporting cost is timed.
  return nucleo::leer_delimitado(fuente, s.size(), a, [](uint64_t) {});
}

// With `normalizar` set, each iteration goes through the open's pass 2. Otherwise the bytes are
// pushed straight into a new LectorCsv and then profiled, which leaves out detection and set-up.
void leer_csv(benchmark::State& st, unsigned hilos, bool normalizar) {
  const std::string& s = csv_de_referencia();
  nucleo::OpcionesLector o;
  o.hilos = hilos;
  for (auto _ : st) {
    if (normalizar) {
      benchmark::DoNotOptimize(abrir_de_memoria(s, o));
      continue;
    }
    // A fresh reader is needed every iteration because perfilar_columnas below consumes it.
    auto lector = nucleo::LectorCsv::nuevo(',', 200000, o);
    auto* p = reinterpret_cast<const uint8_t*>(s.data());
    // Blocks are 262,144 bytes and the last one is whatever remains. For example, 600,000 bytes go
    // in as 262,144, 262,144 and 75,712.
    for (size_t i = 0; i < s.size(); i += 262144) {
      lector.empujar_bloque(std::span<const uint8_t>(p + i, std::min<size_t>(262144, s.size() - i)));
      if (lector.tomar_error()) st.SkipWithError("error");
    }
    auto r = std::move(lector).perfilar_columnas(s.size(), 0);
    benchmark::DoNotOptimize(r);
  }
  // Throughput is counted in input bytes: iterations times the CSV's size.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
}

// range(0) is the thread count and range(1) picks the path, as the arguments below list.
void BM_LectorCsv(benchmark::State& st) { leer_csv(st, static_cast<unsigned>(st.range(0)), st.range(1) != 0); }
// hilos (0 = one per spare core), through the open's pass 2 (1) or straight into the reader (0).
BENCHMARK(BM_LectorCsv)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Opening a file of a few lines: the reader's set-up, not its reading.
void BM_AbrirPequeno(benchmark::State& st) {
  // The input is only four lines, so each iteration's time is mostly the reader's set-up.
  const std::string s = "id,nombre,valor\n1,ana,2.5\n2,luis,NA\n3,eva,7\n";
  for (auto _ : st) benchmark::DoNotOptimize(abrir_de_memoria(s, {}));
}
BENCHMARK(BM_AbrirPequeno)->Unit(benchmark::kMicrosecond);

std::string archivo_temporal(size_t bytes) {
  // The path and size are cached across calls, so the file is only rewritten when a different size
  // is asked for. It is written in whole 1 MiB chunks of the same pseudo-random bytes, so its
  // length is `bytes` rounded up to a MiB.
  static std::string ruta;
  static size_t tam = 0;
  if (tam != bytes) {
    ruta = "/tmp/bench_nucleo_huella.bin";
    std::ofstream f(ruta, std::ios::binary);
    std::string trozo(1 << 20, '\0');
    uint64_t s = 1;
    for (auto& c : trozo) c = static_cast<char>(generador::siguiente(s));
    for (size_t i = 0; i < bytes; i += trozo.size()) f.write(trozo.data(), static_cast<std::streamsize>(trozo.size()));
    tam = bytes;
  }
  return ruta;
}

void BM_Huella(benchmark::State& st) {
  // 256u << 20 is 268,435,456 bytes. A new descriptor is opened and closed in every iteration, so
  // that cost is timed too.
  std::string ruta = archivo_temporal(256u << 20);
  for (auto _ : st) {
    int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    auto r = nucleo::calcular_huella(fd, ruta, [](uint64_t) {});
    ::close(fd);
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * (256u << 20)));
}
BENCHMARK(BM_Huella)->Unit(benchmark::kMillisecond)->UseRealTime();

// Raw EVP SHA-256 over memory: the ceiling for the fingerprint.
void BM_Sha256Evp(benchmark::State& st) {
  // A 262,144-byte buffer fed 1,024 times makes the same 256 MiB as BM_Huella, which keeps the two
  // comparable.
  std::vector<unsigned char> buf(262144, 7);
  const size_t total = 256u << 20;
  for (auto _ : st) {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
    for (size_t i = 0; i < total; i += buf.size()) EVP_DigestUpdate(c, buf.data(), buf.size());
    unsigned char d[32];
    unsigned n;
    EVP_DigestFinal_ex(c, d, &n);
    EVP_MD_CTX_free(c);
    benchmark::DoNotOptimize(d);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * total));
}
BENCHMARK(BM_Sha256Evp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64(benchmark::State& st) {
  // range(0) is the input size in bytes: 16 MiB and 256 MiB in the runs below.
  std::vector<uint8_t> d(static_cast<size_t>(st.range(0)));
  uint64_t s = 3;
  for (auto& x : d) x = static_cast<uint8_t>(generador::siguiente(s));
  for (auto _ : st) {
    std::string out = nucleo::codificar_base64(d);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * d.size()));
}
BENCHMARK(BM_Base64)->Arg(16 << 20)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

// The `tabla` object of a 200,000-row sample of the reference file.
void BM_TablaJson(benchmark::State& st) {
  const std::string& s = csv_de_referencia();
  // Reading and profiling happen once, before the loop, with the whole file pushed as a single
  // block, so only the JSON writing is timed.
  auto lector = nucleo::LectorCsv::nuevo(',', 200000);
  lector.empujar_bloque(std::string_view(s));
  auto t = std::move(lector).perfilar_columnas(s.size(), 0).valor();
  size_t largo = 0;
  for (auto _ : st) {
    std::string out;
    base::EscritorJson w(out);
    nucleo::escribir_tabla_json(w, t);
    largo = out.size();
    benchmark::DoNotOptimize(out);
  }
  // The bytes counted are the JSON's length from the last iteration, so throughput is measured in
  // output bytes.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * largo));
}
BENCHMARK(BM_TablaJson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Utf8Valido(benchmark::State& st) {
  const std::string& s = csv_de_referencia();
  // Each iteration checks the whole reference CSV, about 93 MB.
  for (auto _ : st) benchmark::DoNotOptimize(base::es_utf8_valido(s));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
}
BENCHMARK(BM_Utf8Valido)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
