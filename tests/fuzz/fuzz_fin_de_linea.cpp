// Line-end normalisation and separator detection of the streaming open.
// The normalised bytes hold no CR, do not depend on where the blocks split
// (a CR LF pair across a boundary is still one line end), and match the rule
// applied one byte at a time; the separator is one of the four candidates and
// is the same for the head and for its normalised copy.
//
// Input: split seed, largest block, then the bytes.

#include <algorithm>
#include <array>
#include <vector>

#include "exigir.hpp"
#include "nucleo/csv.hpp"
#include "nucleo/fin_de_linea.hpp"

namespace {

constexpr std::array<size_t, 4> TROZOS_MAX = {1, 2, 5, 300};

std::vector<uint8_t> normalizar_simple(std::span<const uint8_t> s) {
  std::vector<uint8_t> out;
  bool tras_cr = false;
  for (uint8_t b : s) {
    if (b == '\r') {
      out.push_back('\n');
      tras_cr = true;
    } else {
      if (!(b == '\n' && tras_cr)) out.push_back(b);
      tras_cr = false;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  uint32_t semilla = in.byte() | (uint32_t{in.byte()} << 8) | 1u;
  size_t trozo_max = TROZOS_MAX[in.byte() % TROZOS_MAX.size()];
  std::string_view resto = in.resto();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(resto.data()), resto.size());

  std::vector<uint8_t> entero;
  nucleo::NormalizadorFinDeLinea().normalizar(bytes, entero);

  std::vector<uint8_t> troceado;
  nucleo::NormalizadorFinDeLinea normalizador;
  for (size_t i = 0; i < bytes.size();) {
    semilla ^= semilla << 13, semilla ^= semilla >> 17, semilla ^= semilla << 5;
    size_t n = std::min(bytes.size() - i, 1 + semilla % trozo_max);
    // An empty block between two others changes nothing.
    if (semilla % 7 == 0) normalizador.normalizar(bytes.subspan(i, 0), troceado);
    normalizador.normalizar(bytes.subspan(i, n), troceado);
    i += n;
  }

  EXIGIR(std::find(entero.begin(), entero.end(), '\r') == entero.end());
  EXIGIR(troceado == entero);
  EXIGIR(entero == normalizar_simple(bytes));
  EXIGIR(normalizador.tras_retorno() == (!bytes.empty() && bytes.back() == '\r'));

  uint8_t sep = nucleo::detectar_separador(bytes);
  EXIGIR(sep == ',' || sep == ';' || sep == '\t' || sep == '|');
  EXIGIR(nucleo::detectar_separador(entero) == sep);
  return 0;
}
