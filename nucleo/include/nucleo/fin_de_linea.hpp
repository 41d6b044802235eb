#pragma once
// Line ends as the reader sees them: CR LF and lone CR become LF.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace nucleo {

// Turns CR LF and lone CR into one LF; the state carries across blocks.
class NormalizadorFinDeLinea {
 public:
  // Calls emitir(std::span<const uint8_t>) with the normalised bytes, in
  // pieces that point into `bloque` (or at a static "\n").
  template <class F>
  void normalizar(std::span<const uint8_t> bloque, F&& emitir);

  void normalizar(std::span<const uint8_t> bloque, std::vector<uint8_t>& salida) {
    normalizar(bloque, [&](std::span<const uint8_t> t) { salida.insert(salida.end(), t.begin(), t.end()); });
  }
  // Normalises a block the caller owns in place (the text only shrinks) and
  // returns the normalised bytes, so the reader gets the whole block in one
  // call rather than one call per line.
  std::span<const uint8_t> normalizar_en_sitio(std::span<uint8_t> bloque) {
    uint8_t* escrito = bloque.data();
    normalizar(bloque, [&](std::span<const uint8_t> trozo) {
      if (trozo.data() != escrito) std::memmove(escrito, trozo.data(), trozo.size());
      escrito += trozo.size();
    });
    return {bloque.data(), static_cast<size_t>(escrito - bloque.data())};
  }

  bool tras_retorno() const { return tras_cr_; }

 private:
  bool tras_cr_ = false;
};

template <class F>
void NormalizadorFinDeLinea::normalizar(std::span<const uint8_t> bloque, F&& emitir) {
  static constexpr uint8_t LF = '\n';
  const uint8_t* p = bloque.data();
  const uint8_t* fin = p + bloque.size();
  if (p == fin) return;
  if (tras_cr_ && *p == '\n') ++p;
  tras_cr_ = false;
  while (p < fin) {
    const auto* cr = static_cast<const uint8_t*>(std::memchr(p, '\r', static_cast<size_t>(fin - p)));
    if (!cr) {
      emitir(std::span<const uint8_t>(p, fin));
      return;
    }
    if (cr > p) emitir(std::span<const uint8_t>(p, cr));
    emitir(std::span<const uint8_t>(&LF, 1));
    p = cr + 1;
    if (p == fin) {
      tras_cr_ = true;
      return;
    }
    if (*p == '\n') ++p;
  }
}

}  // namespace nucleo
