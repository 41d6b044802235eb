#pragma once

// The delimited-text byte machine: one transition function, and the drivers
// that run it for the reader's consumers. `recorrer` walks bytes one state at
// a time (the header, records that may be blank, unquoting, separator
// detection); `recorrer_bloques` evaluates the same table 64 bytes at a time
// for the block scanner and the field splitter.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nucleo::interno {

enum class EstadoCsv : uint8_t { FUERA, DENTRO, TRAS_COMILLA };

enum class AccionCsv : uint8_t {
  NADA,          // the byte is dropped (an opening or closing quote)
  GUARDAR,       // the byte is field content
  FIN_CAMPO,     // end of field
  FIN_REGISTRO,  // end of field, then end of record
};

struct TransicionCsv {
  EstadoCsv siguiente;
  AccionCsv accion;
  constexpr bool operator==(const TransicionCsv&) const = default;
};

// The whole table. The quote row comes first and the separator is tested
// before LF, so a separator byte of '"' or LF means what those bytes mean
// first. CR is an ordinary byte.
constexpr TransicionCsv transicion(EstadoCsv e, uint8_t b, uint8_t sep) {
  using E = EstadoCsv;
  using A = AccionCsv;
  if (e == E::DENTRO) return b == '"' ? TransicionCsv{E::TRAS_COMILLA, A::NADA} : TransicionCsv{E::DENTRO, A::GUARDAR};
  if (b == '"') return e == E::TRAS_COMILLA ? TransicionCsv{E::DENTRO, A::GUARDAR} : TransicionCsv{E::DENTRO, A::NADA};
  if (b == sep) return {E::FUERA, A::FIN_CAMPO};
  if (b == '\n') return {E::FUERA, A::FIN_REGISTRO};
  return {E::FUERA, A::GUARDAR};
}

// The block drivers carry the state as the parity of the quotes seen in the
// record: odd exactly in DENTRO. This holds for the table above, for every
// state, byte and separator: a quote flips the parity, any other byte keeps
// it, and a separator or LF is structural exactly at even parity.
constexpr bool impar_de(EstadoCsv e) { return e == EstadoCsv::DENTRO; }

constexpr bool paridad_fiel(uint8_t sep) {
  for (EstadoCsv e : {EstadoCsv::FUERA, EstadoCsv::DENTRO, EstadoCsv::TRAS_COMILLA}) {
    for (int v = 0; v < 256; ++v) {
      const auto b = static_cast<uint8_t>(v);
      const TransicionCsv t = transicion(e, b, sep);
      const bool comilla = b == '"';
      if (impar_de(t.siguiente) != (impar_de(e) != comilla)) return false;
      const bool estructural = !comilla && (b == sep || b == '\n') && !impar_de(e);
      const bool es_fin = t.accion == AccionCsv::FIN_CAMPO || t.accion == AccionCsv::FIN_REGISTRO;
      if (es_fin != estructural) return false;
      if (es_fin && (t.accion == AccionCsv::FIN_REGISTRO) != (b != sep)) return false;
    }
  }
  return true;
}

static_assert(paridad_fiel(',') && paridad_fiel(';') && paridad_fiel('\t') && paridad_fiel('|') && paridad_fiel('"') &&
              paridad_fiel('\n') && paridad_fiel(0) && paridad_fiel(0xFF));

// Runs the machine over [p, fin) from state e and returns the state it ends
// in. The consumer is called with
//   guardar(const char* desde, size_t n, bool fuera)  a run of field content;
//                                                      fuera: read outside quotes
//   bool fin_campo()  / bool fin_registro()            false stops the walk
// Runs of content are handed over whole rather than byte by byte: inside
// quotes everything up to the next quote is content (memchr), outside
// everything up to the next quote, separator or LF.
template <class C>
EstadoCsv recorrer(const char* p, const char* fin, uint8_t sep, EstadoCsv e, C& c) {
  while (p < fin) {
    if (e == EstadoCsv::DENTRO) {
      const auto* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(fin - p)));
      const char* hasta = q ? q : fin;
      if (hasta > p) c.guardar(p, static_cast<size_t>(hasta - p), false);
      if (!q) return e;
      p = q;
    } else if (e == EstadoCsv::FUERA) {
      const char* q = p;
      while (q < fin && transicion(e, static_cast<uint8_t>(*q), sep) == TransicionCsv{e, AccionCsv::GUARDAR}) ++q;
      if (q > p) c.guardar(p, static_cast<size_t>(q - p), true);
      if (q == fin) return e;
      p = q;
    }
    const TransicionCsv t = transicion(e, static_cast<uint8_t>(*p), sep);
    switch (t.accion) {
      case AccionCsv::NADA:
        break;
      case AccionCsv::GUARDAR:
        c.guardar(p, 1, t.siguiente == EstadoCsv::FUERA);
        break;
      case AccionCsv::FIN_CAMPO:
        if (!c.fin_campo()) return t.siguiente;
        break;
      case AccionCsv::FIN_REGISTRO:
        if (!c.fin_registro()) return t.siguiente;
        break;
    }
    e = t.siguiente;
    ++p;
  }
  return e;
}

// Set bits of x. Without the POPCNT instruction (the x86-64 baseline) the
// builtin is a library call, and the scanner counts bits for every record.
inline int contar_bits(uint64_t x) {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return __builtin_popcountll(x);
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// One 64-byte step of the block drivers. Bit k stands for byte k.
struct PasoBloque {
  uint64_t comillas;     // quote bytes
  uint64_t separadores;  // structural separators
  uint64_t saltos;       // structural LFs
  size_t n;              // bytes in this step (64 except at the end)
};

namespace detalle {

struct Mascaras {
  uint64_t comillas, separadores, saltos;
};

#if defined(__SSE2__)
inline uint64_t mascara16(__m128i v, __m128i c) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))) & 0xFFFFu;
}
#endif

__attribute__((always_inline)) inline Mascaras clasificar64(const uint8_t* p, uint8_t sep) {
  Mascaras m{0, 0, 0};
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8('"');
  const __m128i s = _mm_set1_epi8(static_cast<char>(sep));
  const __m128i l = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m.comillas |= mascara16(v, q) << (16 * k);
    m.separadores |= mascara16(v, s) << (16 * k);
    m.saltos |= mascara16(v, l) << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    uint64_t bit = uint64_t{1} << k;
    if (p[k] == '"') m.comillas |= bit;
    if (p[k] == sep) m.separadores |= bit;
    if (p[k] == '\n') m.saltos |= bit;
  }
#endif
  return m;
}

// Bit k: parity of the quotes at positions 0..k.
inline uint64_t xor_prefijo(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace detalle

// Bytes that, as field content, make a field non-empty after decoding and
// trimming, whatever surrounds them: printable ASCII and the bytes that can
// only decode to a character that is not White_Space (or to U+FFFD). Left
// out: controls, space, continuation bytes and the lead bytes C2, E1, E2, E3
// of the non-ASCII White_Space characters. The quote and the separator are
// among them; the caller removes what is not content.
__attribute__((always_inline)) inline uint64_t firmes64(const uint8_t* p) {
  uint64_t m = 0;
#if defined(__SSE2__)
  const __m128i bajo = _mm_set1_epi8(0x20);
  const __m128i cero = _mm_setzero_si128();
  const __m128i desde_c0 = _mm_set1_epi8(static_cast<char>(0xBF));
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // Signed: 0x21..0x7F are above 0x20, 0xC0..0xFF lie in (0xBF, 0).
    __m128i f =
        _mm_or_si128(_mm_cmpgt_epi8(v, bajo), _mm_and_si128(_mm_cmpgt_epi8(v, desde_c0), _mm_cmplt_epi8(v, cero)));
    __m128i blancos = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1)))),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2))),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE3)))));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(blancos, f))) & 0xFFFFu)
         << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const uint8_t b = p[k];
    const bool f = (b > 0x20 && b < 0x80) || (b >= 0xC0 && b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3);
    if (f) m |= uint64_t{1} << k;
  }
#endif
  return m;
}

// Runs the table over [datos, datos + n) 64 bytes at a time, starting at the
// quote parity `impar`, and calls paso(size_t i, const PasoBloque&) for the
// step at offset i; paso returns false to stop. Returns the parity after the
// last step taken.
template <class F>
__attribute__((always_inline)) inline bool recorrer_bloques(const uint8_t* datos, size_t n, uint8_t sep, bool impar,
                                                            F&& paso) {
  for (size_t i = 0; i < n; i += 64) {
    const size_t m = n - i < 64 ? n - i : 64;
    detalle::Mascaras mk;
    if (m == 64) {
      mk = detalle::clasificar64(datos + i, sep);
    } else {
      uint8_t tmp[64];
      std::memcpy(tmp, datos + i, m);
      std::memset(tmp + m, 0, 64 - m);
      mk = detalle::clasificar64(tmp, sep);
      const uint64_t validos = (uint64_t{1} << m) - 1;
      mk.comillas &= validos;
      mk.separadores &= validos;
      mk.saltos &= validos;
    }
    // The quote row comes first, and the separator is tested before LF.
    if (sep == '"') mk.separadores = 0;
    if (sep == '\n') mk.saltos = 0;
    uint64_t dentro = detalle::xor_prefijo(mk.comillas);
    if (impar) dentro = ~dentro;
    impar = (dentro >> 63) != 0;
    if (!paso(i, PasoBloque{mk.comillas, mk.separadores & ~dentro, mk.saltos & ~dentro, m})) return impar;
  }
  return impar;
}

}  // namespace nucleo::interno
