// The block reader and profiler against the byte-at-a-time reference: the same
// bytes, fed in blocks whose sizes come from the input, must give the same
// table, profile and message; or read through the open's pass 2
// (nucleo::leer_delimitado: head, byte-order mark, separator, line ends) from
// a source that serves short reads, against the reference fed the file with
// its mark dropped and its line ends normalised one byte at a time.
//
// Input: separator, sample limit, batch sizes, split seed, largest block,
// flags (and the thread count), then the file's bytes.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "exigir.hpp"
#include "nucleo/csv.hpp"
#include "referencia.hpp"

namespace {

constexpr std::array<uint8_t, 4> SEPARADORES = {',', ';', '\t', '|'};
constexpr std::array<uint64_t, 4> MUESTRAS = {0, 1, 2, 200000};
constexpr std::array<size_t, 5> TROZOS_MAX = {1, 2, 7, 64, 4096};

std::string como_json(const base::Resultado<nucleo::TablaLeida>& r) {
  if (!r.ok()) return "error: " + r.error();
  std::string s;
  base::EscritorJson w(s);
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

std::string leer_referencia(std::string_view s, uint8_t sep, uint64_t muestra_max, uint64_t bytes) {
  referencia::Lector r(sep, muestra_max);
  for (unsigned char b : s) r.empujar_byte(b);
  if (auto e = r.tomar_error()) return "error: " + *e;
  return como_json(r.perfilar_columnas(bytes, 7));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  uint8_t sep = SEPARADORES[in.byte() % SEPARADORES.size()];
  uint64_t muestra_max = MUESTRAS[in.byte() % MUESTRAS.size()];
  uint8_t ajuste = in.byte();
  nucleo::OpcionesLector o;
  o.lote_bytes = 1 + ((ajuste >> 1) & 7) * 9;
  o.lote_filas = 1 + (ajuste >> 4);
  uint32_t semilla = in.byte() | (uint32_t{in.byte()} << 8) | 1u;
  size_t trozo_max = TROZOS_MAX[in.byte() % TROZOS_MAX.size()];
  const uint8_t modo = in.byte();
  const bool abrir = modo & 1;
  const bool detectar = modo & 2;
  // The reader's own choice of threads (one, for inputs this small), or one
  // to eight, so that batches of few columns are also prepared side by side
  // and folded in order, with the input split into batches anywhere a record
  // ends and into blocks anywhere at all.
  static constexpr unsigned HILOS[] = {0, 0, 1, 2, 3, 4, 8, 2};
  o.hilos = HILOS[(modo >> 2) & 7];
  std::string_view archivo = in.resto();

  std::string obtenido;
  std::string esperado;
  auto trozo = [&]() {
    semilla ^= semilla << 13, semilla ^= semilla >> 17, semilla ^= semilla << 5;
    return 1 + semilla % trozo_max;
  };
  if (abrir) {
    // The open's pass 2, served from memory in short reads.
    std::string_view contenido = archivo;
    if (contenido.substr(0, 3) == "\xEF\xBB\xBF") contenido.remove_prefix(3);
    const std::string normalizado = normalizar_simple(contenido);
    nucleo::OpcionesApertura a;
    a.muestra_max = muestra_max;
    a.lector = o;
    if (detectar) {
      auto cabeza = std::string_view(archivo).substr(0, nucleo::CABEZA_APERTURA);
      if (cabeza.substr(0, 3) == "\xEF\xBB\xBF") cabeza.remove_prefix(3);
      sep = nucleo::detectar_separador(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cabeza.data()), cabeza.size()));
    } else {
      a.separador = sep;
    }
    esperado = leer_referencia(normalizado, sep, muestra_max, archivo.size());
    size_t i = 0;
    auto fuente = [&](uint8_t* destino, size_t n) -> base::Resultado<size_t> {
      size_t k = std::min({n, archivo.size() - i, trozo()});
      std::memcpy(destino, archivo.data() + i, k);
      i += k;
      return k;
    };
    uint64_t ultimo = 0;
    auto r = nucleo::leer_delimitado(fuente, archivo.size(), a, [&](uint64_t leidos) {
      EXIGIR(leidos >= ultimo && leidos <= i);
      ultimo = leidos;
    });
    if (r.ok()) EXIGIR(ultimo == archivo.size());
    if (r.ok()) r.valor().ms = 7;
    obtenido = como_json(r);
  } else {
    esperado = leer_referencia(archivo, sep, muestra_max, archivo.size());
    auto lector = nucleo::LectorCsv::nuevo(sep, muestra_max, o);
    size_t i = 0;
    while (i < archivo.size()) {
      size_t n = std::min(archivo.size() - i, trozo());
      lector.empujar_bloque(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(archivo.data()) + i, n));
      i += n;
      if (auto e = lector.tomar_error()) {
        obtenido = "error: " + *e;
        break;
      }
    }
    if (obtenido.empty()) obtenido = como_json(std::move(lector).perfilar_columnas(archivo.size(), 7));
  }
  if (obtenido != esperado) {
    std::fprintf(stderr, "referencia: %s\nlector:     %s\n", esperado.c_str(), obtenido.c_str());
  }
  EXIGIR(obtenido == esperado);
  return 0;
}
