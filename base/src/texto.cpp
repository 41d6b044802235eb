/*
 * Checks and repairs UTF-8: ASCII runs are skipped thirty-two or eight bytes at a time, and each
 * other sequence is checked against the lead-byte table. es_utf8_valido stops at the first bad
 * sequence; the repairing functions copy well-formed runs whole and write REEMPLAZO once per
 * maximal ill-formed subpart. recortar trims White_Space from both ends without reading outside
 * the view.
 */
#include "base/texto.hpp"

#include <cstring>

namespace base {

namespace {

constexpr char REEMPLAZO[] = "\xEF\xBF\xBD";

inline uint64_t cargar64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Length of the ASCII prefix, eight bytes per step.
inline size_t prefijo_ascii(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i + 32 <= n) {
    // OR-ing four words tests 32 bytes at once; any high bit ends the fast loop, and the
    // eight-byte and single-byte loops then find the exact stop.
    uint64_t w = cargar64(p + i) | cargar64(p + i + 8) | cargar64(p + i + 16) | cargar64(p + i + 24);
    if (w & 0x8080808080808080ull) break;
    i += 32;
  }
  while (i + 8 <= n && !(cargar64(p + i) & 0x8080808080808080ull)) i += 8;
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Well-formed sequence table (Unicode Table 3-7): for a lead byte, the sequence
// length and the allowed range of the second byte; later bytes are 80..BF.
struct Inicio {
  uint8_t largo;
  uint8_t bajo;
  uint8_t alto;
};

inline Inicio inicio_de(unsigned char b) {
  // 80..C1 and F5..FF get length 0 as leads; the narrowed second-byte ranges exclude overlong
  // forms, surrogates and values above the last code point.
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Length of the well-formed sequence at p, or 0 with `subparte` set to the
// length of the maximal ill-formed subpart (at least 1).
inline size_t secuencia(const unsigned char* p, size_t resto, size_t& subparte) {
  Inicio in = inicio_de(p[0]);
  if (in.largo == 0) {
    subparte = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < in.largo; ++i) {
    // Text ending mid-sequence: the subpart is the bytes seen, so a final E2 82 gives 2.
    if (i >= resto) {
      subparte = i;
      return 0;
    }
    unsigned char c = p[i];
    unsigned char bajo = i == 1 ? in.bajo : 0x80;
    unsigned char alto = i == 1 ? in.alto : 0xBF;
    // A bad byte is not in the subpart, so it is examined again as a lead: E2 41 gives one
    // replacement, then the letter.
    if (c < bajo || c > alto) {
      subparte = i;
      return 0;
    }
  }
  return in.largo;
}

}  // namespace

bool es_utf8_valido(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    i += prefijo_ascii(p + i, n - i);
    if (i >= n) break;
    size_t sub;
    size_t l = secuencia(p + i, n - i, sub);
    // sub is unused here: any bad sequence makes the whole text invalid.
    if (l == 0) return false;
    i += l;
  }
  return true;
}

void anadir_utf8_con_reemplazo(std::string& salida, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Copy the longest well-formed run in one append.
    size_t desde = i;
    size_t sub = 0;
    for (;;) {
      i += prefijo_ascii(p + i, n - i);
      if (i >= n) break;
      size_t l = secuencia(p + i, n - i, sub);
      if (l == 0) break;
      i += l;
    }
    salida.append(bytes.data() + desde, i - desde);
    if (i >= n) break;
    // F0 90 41 gives one REEMPLAZO for F0 90, then the 41 is copied.
    salida.append(REEMPLAZO, 3);
    i += sub;
  }
}

std::string utf8_con_reemplazo(std::string_view bytes) {
  if (es_utf8_valido(bytes)) return std::string(bytes);
  std::string salida;
  // A starting size only; append grows the string when replacements take more.
  salida.reserve(bytes.size() + bytes.size() / 2 + 3);
  anadir_utf8_con_reemplazo(salida, bytes);
  return salida;
}

namespace {

// Byte length of the White_Space character starting at p, or 0.
inline size_t blanco_al_inicio(const unsigned char* p, size_t n) {
  unsigned char b = p[0];
  // Space and tab through carriage return.
  if (b == 0x20 || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0xC2) return 0;
  if (b == 0xC2) return (n >= 2 && (p[1] == 0x85 || p[1] == 0xA0)) ? 2 : 0;
  if (n < 3) return 0;
  if (b == 0xE1) return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
  if (b == 0xE2) {
    if (p[1] == 0x80) {
      unsigned char c = p[2];
      return ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) ? 3 : 0;
    }
    return (p[1] == 0x81 && p[2] == 0x9F) ? 3 : 0;
  }
  if (b == 0xE3) return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
  return 0;
}

// Byte length of the White_Space character ending at p[n-1], or 0.
inline size_t blanco_al_final(const unsigned char* p, size_t n) {
  unsigned char b = p[n - 1];
  if (b == 0x20 || (b >= 0x09 && b <= 0x0D)) return 1;
  // A multibyte character must end in a continuation byte.
  if (b < 0x80 || b > 0xBF) return 0;
  if (n >= 2 && p[n - 2] == 0xC2 && (b == 0x85 || b == 0xA0)) return 2;
  // Reuses the forward check on the last three bytes.
  if (n >= 3 && blanco_al_inicio(p + n - 3, 3) == 3) return 3;
  return 0;
}

}  // namespace

std::string_view recortar(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t ini = 0, fin = utf8.size();
  while (ini < fin) {
    size_t l = blanco_al_inicio(p + ini, fin - ini);
    if (l == 0) break;
    ini += l;
  }
  while (fin > ini) {
    // Measured from ini, so the backward check never reads bytes already trimmed from the front.
    size_t l = blanco_al_final(p + ini, fin - ini);
    if (l == 0) break;
    fin -= l;
  }
  return utf8.substr(ini, fin - ini);
}

// Empty text counts as blank.
bool es_blanco(std::string_view utf8) { return recortar(utf8).empty(); }

std::string en_hex(std::span<const uint8_t> bytes) {
  static constexpr char DIGITOS[] = "0123456789abcdef";
  // Two lowercase digits per byte, high nibble first: 0x3A gives "3a".
  std::string s(2 * bytes.size(), '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    s[2 * i] = DIGITOS[bytes[i] >> 4];
    s[2 * i + 1] = DIGITOS[bytes[i] & 15];
  }
  return s;
}

}  // namespace base
