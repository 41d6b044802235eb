// The block reader and profiler against the byte-at-a-time reference: the same
// bytes, fed in blocks whose sizes come from the input, must give the same
// table, profile and message; optionally through the line-end normalisation,
// the way the streaming open feeds it.
//
// Input: separator, sample limit, pipeline tuning, split seed, largest block,
// flags, then the file's bytes.

#include <array>
#include <string>

#include "exigir.hpp"
#include "nucleo/csv.hpp"
#include "referencia.hpp"

namespace {

constexpr std::array<uint8_t, 4> SEPARADORES = {',', ';', '\t', '|'};
constexpr std::array<uint64_t, 4> MUESTRAS = {0, 1, 2, 200000};
constexpr std::array<size_t, 5> TROZOS_MAX = {1, 2, 7, 64, 4096};

std::string como_json(const nucleo::Resultado<nucleo::TablaLeida>& r) {
  if (!r.ok()) return "error: " + r.error();
  std::string s;
  nucleo::EscritorJson w(s);
  nucleo::escribir_tabla_json(w, r.valor());
  return s;
}

// CR LF and lone CR to LF, one byte at a time.
std::string normalizar_simple(std::string_view s) {
  std::string out;
  bool tras_cr = false;
  for (char c : s) {
    if (c == '\r') {
      out.push_back('\n');
      tras_cr = true;
    } else {
      if (!(c == '\n' && tras_cr)) out.push_back(c);
      tras_cr = false;
    }
  }
  return out;
}

std::string leer_referencia(std::string_view s, uint8_t sep, uint64_t muestra_max) {
  referencia::Lector r(sep, muestra_max);
  for (unsigned char b : s) r.empujar_byte(b);
  if (auto e = r.tomar_error()) return "error: " + *e;
  return como_json(r.perfilar_columnas(s.size(), 7));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  uint8_t sep = SEPARADORES[in.byte() % SEPARADORES.size()];
  uint64_t muestra_max = MUESTRAS[in.byte() % MUESTRAS.size()];
  uint8_t ajuste = in.byte();
  nucleo::OpcionesLector o;
  o.hilos = 1 + (ajuste & 1);
  o.lote_bytes = 1 + ((ajuste >> 1) & 7) * 9;
  o.lote_filas = 1 + (ajuste >> 4);
  uint32_t semilla = in.byte() | (uint32_t{in.byte()} << 8) | 1u;
  size_t trozo_max = TROZOS_MAX[in.byte() % TROZOS_MAX.size()];
  bool normalizar = in.byte() & 1;
  std::string_view archivo = in.resto();

  std::string esperado =
      leer_referencia(normalizar ? normalizar_simple(archivo) : std::string(archivo), sep, muestra_max);

  auto lector = nucleo::LectorCsv::nuevo(sep, muestra_max, o);
  nucleo::NormalizadorFinDeLinea normalizador;
  std::string obtenido;
  size_t i = 0;
  while (i < archivo.size()) {
    semilla ^= semilla << 13, semilla ^= semilla >> 17, semilla ^= semilla << 5;
    size_t n = std::min(archivo.size() - i, 1 + semilla % trozo_max);
    auto bloque = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(archivo.data()) + i, n);
    if (normalizar) normalizador.alimentar(lector, bloque);
    else lector.empujar_bloque(bloque);
    i += n;
    if (auto e = lector.tomar_error()) {
      obtenido = "error: " + *e;
      break;
    }
  }
  if (obtenido.empty()) {
    size_t leidos = normalizar ? normalizar_simple(archivo).size() : archivo.size();
    obtenido = como_json(std::move(lector).perfilar_columnas(leidos, 7));
  }
  if (obtenido != esperado) {
    std::fprintf(stderr, "referencia: %s\nlector:     %s\n", esperado.c_str(), obtenido.c_str());
  }
  EXIGIR(obtenido == esperado);
  return 0;
}
