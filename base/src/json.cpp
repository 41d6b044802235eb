#include "base/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

// 0: copied as is; 'u': \u00XX; otherwise the letter after the backslash.
struct TablaEscape {
  std::array<char, 256> t{};
  constexpr TablaEscape() {
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    t['"'] = '"';
    t['\\'] = '\\';
  }
};

constexpr TablaEscape ESCAPE{};

constexpr uint64_t UNOS = 0x0101010101010101ull;
constexpr uint64_t ALTOS = 0x8080808080808080ull;

inline uint64_t cargar64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Whether none of the eight bytes of w needs an escape (below 0x20, '"' or
// '\\'); exact, with no false positive.
inline bool palabra_sin_escapes(uint64_t w) {
  const uint64_t control = (w - UNOS * 0x20) & ~w;
  const uint64_t c = w ^ (UNOS * '"');
  const uint64_t b = w ^ (UNOS * '\\');
  return ((control | ((c - UNOS) & ~c) | ((b - UNOS) & ~b)) & ALTOS) == 0;
}

// memcpy, which may not be handed the null pointer of an empty text.
inline char* copiar(char* o, const char* p, size_t n) {
  if (n > 0) std::memcpy(o, p, n);
  return o + n;
}

// The length of the prefix of [p, fin) that is copied as is.
inline size_t tramo_sin_escapes(const char* p, const char* fin) {
  const char* q = p;
  // Eight bytes per step: almost all text has nothing to escape.
  while (fin - q >= 8 && palabra_sin_escapes(cargar64(q))) q += 8;
  while (q < fin && ESCAPE.t[static_cast<unsigned char>(*q)] == 0) ++q;
  return static_cast<size_t>(q - p);
}

// The bytes the escaped form of [p, fin) takes, quotes aside.
size_t largo_escapado(const char* p, const char* fin) {
  size_t n = 0;
  while (p < fin) {
    const size_t limpio = tramo_sin_escapes(p, fin);
    n += limpio;
    p += limpio;
    if (p == fin) break;
    n += ESCAPE.t[static_cast<unsigned char>(*p)] == 'u' ? 6 : 2;
    ++p;
  }
  return n;
}

// Writes the escaped form of [p, fin) at o; returns its end.
char* copiar_escapado(char* o, const char* p, const char* fin) {
  while (p < fin) {
    const size_t limpio = tramo_sin_escapes(p, fin);
    o = copiar(o, p, limpio);
    p += limpio;
    if (p == fin) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    const char e = ESCAPE.t[c];
    *o++ = '\\';
    if (e == 'u') {
      static constexpr char HEX[] = "0123456789abcdef";
      *o++ = 'u';
      *o++ = '0';
      *o++ = '0';
      *o++ = HEX[c >> 4];
      *o++ = HEX[c & 15];
    } else {
      *o++ = e;
    }
    ++p;
  }
  return o;
}

}  // namespace

void EscritorJson::escribir_texto(std::string_view v) {
  const char* p = v.data();
  const char* fin = p + v.size();
  const size_t limpio = tramo_sin_escapes(p, fin);
  if (limpio == v.size()) {
    // Almost all text has nothing to escape: scanned once, copied once.
    s_.reserve(s_.size() + v.size() + 2);
    s_.push_back('"');
    s_.append(p, limpio);
    s_.push_back('"');
    return;
  }
  const size_t desde = s_.size();
  const size_t largo = limpio + largo_escapado(p + limpio, fin);
  s_.resize(desde + largo + 2);
  char* o = s_.data() + desde;
  *o++ = '"';
  o = copiar_escapado(copiar(o, p, limpio), p + limpio, fin);
  *o = '"';
}

TramoDeTextos medir_textos(std::string_view bytes, std::span<const uint64_t> fines, size_t primero, size_t ultimo) {
  TramoDeTextos t{primero, ultimo, 0, true};
  if (primero >= ultimo) return t;
  const uint64_t desde = primero == 0 ? 0 : fines[primero - 1];
  const char* p = bytes.data() + desde;
  const char* fin = bytes.data() + fines[ultimo - 1];
  const size_t limpio = tramo_sin_escapes(p, fin);
  t.sin_escapes = p + limpio == fin;
  const size_t cuerpo = t.sin_escapes ? limpio : limpio + largo_escapado(p + limpio, fin);
  // Two quotes per string, a comma before each but the list's first.
  t.largo = cuerpo + 3 * (ultimo - primero) - (primero == 0 ? 1 : 0);
  return t;
}

char* escribir_textos(char* o, std::string_view bytes, std::span<const uint64_t> fines, const TramoDeTextos& t) {
  uint64_t desde = t.primero == 0 ? 0 : fines[t.primero - 1];
  for (size_t i = t.primero; i < t.ultimo; ++i) {
    if (i > 0) *o++ = ',';
    *o++ = '"';
    const char* p = bytes.data() + desde;
    const uint64_t largo = fines[i] - desde;
    // A run with nothing to escape is copied value by value, unscanned.
    if (t.sin_escapes) {
      o = copiar(o, p, largo);
    } else {
      o = copiar_escapado(o, p, p + largo);
    }
    *o++ = '"';
    desde = fines[i];
  }
  return o;
}

void EscritorJson::lista_de_textos(std::string_view bytes, std::span<const uint64_t> fines) {
  empezar_lista();
  const TramoDeTextos t = medir_textos(bytes, fines, 0, fines.size());
  const size_t desde = hueco(t.largo);
  escribir_textos(s_.data() + desde, bytes, fines, t);
  terminar_lista();
}

size_t EscritorJson::hueco(size_t n) {
  valor_previo();
  const size_t desde = s_.size();
  s_.resize(desde + n);
  coma_ = true;
  return desde;
}

#ifdef ZURVO_COMPROBAR_CLAVES
void EscritorJson::comprobar_orden(std::string_view k) {
  if (claves_.empty()) return;
  Previa& p = claves_.back();
  if (p.hay && !(k > std::string_view(p.clave))) {
    std::fprintf(stderr, "clave JSON fuera de orden: \"%.*s\" tras \"%s\"\n", static_cast<int>(k.size()), k.data(),
                 p.clave.c_str());
    std::abort();
  }
  p.clave.assign(k);
  p.hay = true;
}
#endif

void EscritorJson::entero(uint64_t v) {
  valor_previo();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s_.append(buf, static_cast<size_t>(r.ptr - buf));
  coma_ = true;
}

void EscritorJson::entero_con_signo(int64_t v) {
  valor_previo();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s_.append(buf, static_cast<size_t>(r.ptr - buf));
  coma_ = true;
}

void EscritorJson::entero_u128(unsigned __int128 v) {
  valor_previo();
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  s_.append(p, static_cast<size_t>(buf + sizeof buf - p));
  coma_ = true;
}

void EscritorJson::numero(double v) {
  valor_previo();
  if (!std::isfinite(v)) {
    s_.append("null");
  } else {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, static_cast<size_t>(r.ptr - buf));
  }
  coma_ = true;
}

}  // namespace base
