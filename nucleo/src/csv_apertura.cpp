/*
 * Reads a delimited text source: a head of up to CABEZA_APERTURA bytes, a skipped UTF-8 BOM, and a
 * separator taken from the head unless one is given. The rest then streams in BUFFER_APERTURA
 * blocks through line-ending normalisation into a LectorCsv, with progress reported as a byte
 * count after the head and after each block. A read error or a reader error ends the read at once;
 * at the end the reader profiles the columns with the given size and the elapsed milliseconds.
 */
#include <chrono>
#include <memory>

#include "nucleo/csv.hpp"
#include "nucleo/fin_de_linea.hpp"

namespace nucleo {

namespace {

constexpr uint8_t BOM[] = {0xEF, 0xBB, 0xBF};

// Requests are served from one buffer: from what it still holds, else a
// request of the buffer's size or more on an empty buffer goes straight to
// the source, else one read refills the buffer.
class LecturaConBuffer {
 public:
  explicit LecturaConBuffer(const FuenteDeBytes& f) : f_(f), buffer_(new uint8_t[BUFFER_APERTURA]) {}

  // Returns how many bytes went to destino, at most n. With 3 bytes left in the buffer, a 10-byte
  // request copies those 3 and returns 3 without reading more; the caller loops. 0 comes only from
  // a source that gave 0.
  base::Resultado<size_t> pedir(uint8_t* destino, size_t n) {
    if (pos_ < lleno_) {
      size_t k = std::min(n, lleno_ - pos_);
      std::memcpy(destino, buffer_.get() + pos_, k);
      pos_ += k;
      return k;
    }
    // A large request on an empty buffer is read straight into destino, skipping the copy.
    if (n >= BUFFER_APERTURA) return f_(destino, n);
    auto r = f_(buffer_.get(), BUFFER_APERTURA);
    if (!r) return r;
    pos_ = 0;
    // A source that reports more than was asked is clipped to the buffer's size.
    lleno_ = std::min(r.valor(), BUFFER_APERTURA);
    size_t k = std::min(n, lleno_);
    std::memcpy(destino, buffer_.get(), k);
    pos_ = k;
    return k;
  }

 private:
  const FuenteDeBytes& f_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t pos_ = 0;
  size_t lleno_ = 0;
};

unsigned __int128 milisegundos_desde(std::chrono::steady_clock::time_point inicio) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - inicio).count();
  // A zero or negative elapsed time gives 0; otherwise nanoseconds are divided down to whole
  // milliseconds.
  return ns > 0 ? static_cast<unsigned __int128>(ns) / 1000000 : 0;
}

}  // namespace

base::Resultado<TablaLeida> leer_delimitado(const FuenteDeBytes& fuente, uint64_t bytes,
                                            const OpcionesApertura& opciones,
                                            const std::function<void(uint64_t)>& progreso) {
  using R = base::Resultado<TablaLeida>;
  const auto inicio = std::chrono::steady_clock::now();
  LecturaConBuffer lectura(fuente);

  std::unique_ptr<uint8_t[]> cabeza(new uint8_t[CABEZA_APERTURA]);
  size_t h = 0;
  // One request may return fewer bytes, so the head is filled by repeated requests; a 0 means the
  // source ended and the head is shorter.
  while (h < CABEZA_APERTURA) {
    auto n = lectura.pedir(cabeza.get() + h, CABEZA_APERTURA - h);
    if (!n) return R::fallo(n.error());
    if (n.valor() == 0) break;
    h += std::min(n.valor(), CABEZA_APERTURA - h);
  }
  progreso(h);

  std::span<uint8_t> contenido(cabeza.get(), h);
  // The BOM is kept out of separator detection and parsing, but still counts in h and the
  // progress.
  if (h >= 3 && std::memcmp(cabeza.get(), BOM, 3) == 0) contenido = contenido.subspan(3);
  const uint8_t separador = opciones.separador ? *opciones.separador : detectar_separador(contenido);
  auto lector = LectorCsv::nuevo(separador, opciones.muestra_max, opciones.lector, opciones.al_llenar_muestra);

  NormalizadorFinDeLinea normalizador;
  // One normaliser is used for the head and every block, in order.
  lector.empujar_bloque(normalizador.normalizar_en_sitio(contenido));
  if (auto e = lector.tomar_error()) return R::fallo(std::move(*e));
  // The head's memory is freed once scanned; the reader has copied what it keeps into its batch.
  cabeza.reset();

  std::unique_ptr<uint8_t[]> bloque(new uint8_t[BUFFER_APERTURA]);
  uint64_t cuenta = h;
  for (;;) {
    auto n = lectura.pedir(bloque.get(), BUFFER_APERTURA);
    if (!n) return R::fallo(n.error());
    if (n.valor() == 0) break;
    const size_t largo = std::min(n.valor(), BUFFER_APERTURA);
    lector.empujar_bloque(normalizador.normalizar_en_sitio(std::span<uint8_t>(bloque.get(), largo)));
    if (auto e = lector.tomar_error()) return R::fallo(std::move(*e));
    cuenta += largo;
    progreso(cuenta);
  }
  // Measured before profiling, so ms covers the reading only.
  const unsigned __int128 ms = milisegundos_desde(inicio);
  bloque.reset();
  return std::move(lector).perfilar_columnas(bytes, ms);
}

}  // namespace nucleo
