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

// The length of the prefix of [p, fin) that is copied as is.
inline size_t tramo_sin_escapes(const char* p, const char* fin) {
  const char* q = p;
  // Eight bytes per step: almost all text has nothing to escape.
  while (fin - q >= 8 && palabra_sin_escapes(cargar64(q))) q += 8;
  while (q < fin && ESCAPE.t[static_cast<unsigned char>(*q)] == 0) ++q;
  return static_cast<size_t>(q - p);
}

}  // namespace

void EscritorJson::escribir_texto(std::string_view v) {
  // Worst case is six bytes per input byte; reserving that up front would
  // over-allocate for large samples, so grow for the common case only.
  s_.reserve(s_.size() + v.size() + 2);
  s_.push_back('"');
  const char* p = v.data();
  const char* fin = p + v.size();
  while (p < fin) {
    const char* q = p + tramo_sin_escapes(p, fin);
    s_.append(p, static_cast<size_t>(q - p));
    if (q == fin) break;
    char e = ESCAPE.t[static_cast<unsigned char>(*q)];
    if (e == 'u') {
      static constexpr char HEX[] = "0123456789abcdef";
      unsigned char c = static_cast<unsigned char>(*q);
      char u[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
      s_.append(u, 6);
    } else {
      char d[2] = {'\\', e};
      s_.append(d, 2);
    }
    p = q + 1;
  }
  s_.push_back('"');
}

void EscritorJson::lista_de_textos(std::string_view bytes, std::span<const uint64_t> fines) {
  empezar_lista();
  const size_t n = fines.size();
  if (n > 0 && tramo_sin_escapes(bytes.data(), bytes.data() + bytes.size()) == bytes.size()) {
    // Nothing to escape: the list's exact size is known, so it is written in
    // place with one copy per value instead of appends that check capacity.
    const size_t inicio = s_.size();
    s_.resize(inicio + bytes.size() + 3 * n - 1);
    char* o = s_.data() + inicio;
    uint64_t desde = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) *o++ = ',';
      *o++ = '"';
      const uint64_t largo = fines[i] - desde;
      std::memcpy(o, bytes.data() + desde, largo);
      o += largo;
      *o++ = '"';
      desde = fines[i];
    }
  } else {
    uint64_t desde = 0;
    for (uint64_t fin : fines) {
      texto(bytes.substr(desde, fin - desde));
      desde = fin;
    }
  }
  terminar_lista();
}

#ifdef ZURVO_COMPROBAR_CLAVES
void EscritorJson::comprobar_orden(std::string_view k) {
  if (claves_.empty()) return;
  Previa& p = claves_.back();
  if (p.hay && !(k > std::string_view(p.clave))) {
    std::fprintf(stderr, "clave JSON fuera de orden: \"%.*s\" tras \"%s\"\n", static_cast<int>(k.size()),
                 k.data(), p.clave.c_str());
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
