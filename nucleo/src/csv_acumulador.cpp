#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "csv_interno.hpp"

namespace nucleo {

bool es_faltante(std::string_view v) { return interno::faltante(v); }

namespace {

constexpr double POTENCIAS10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool es_digito(char c) { return c >= '0' && c <= '9'; }

// Every number starts with one of these.
inline bool posible_numero(std::string_view v) {
  char c = v.front();
  return es_digito(c) || c == '-' || c == '+' || c == '.';
}

}  // namespace

std::optional<double> es_numero(std::string_view v) {
  const char* p = v.data();
  const char* fin = p + v.size();
  if (p == fin) return std::nullopt;
  bool negativo = false;
  if (*p == '+' || *p == '-') {
    negativo = *p == '-';
    ++p;
  }
  const char* cifras = p;
  // Fast path: up to 15 digits with an optional point and no exponent, the
  // shape of nearly every number in a table; exact mantissa, one rounding.
  {
    uint64_t m = 0;
    int64_t nd = 0, punto = -1;
    const char* q = p;
    for (; q < fin; ++q) {
      unsigned d = static_cast<unsigned char>(*q) - '0';
      if (d < 10) {
        m = m * 10 + d;
        ++nd;
      } else if (*q == '.' && punto < 0) {
        punto = nd;
      } else {
        break;
      }
    }
    if (q == fin && nd > 0 && nd <= 15) {
      double x = static_cast<double>(m);
      if (punto >= 0) x /= POTENCIAS10[nd - punto];
      return negativo ? -x : x;
    }
    if (q < fin && *q != 'e' && *q != 'E') return std::nullopt;
  }
  uint64_t mantisa = 0;
  int64_t digitos = 0, enteros = 0, decimales = 0;
  int64_t primera_no_cero = -1;  // index among all digits
  while (p < fin && es_digito(*p)) {
    if (digitos < 19) mantisa = mantisa * 10 + static_cast<uint64_t>(*p - '0');
    if (primera_no_cero < 0 && *p != '0') primera_no_cero = digitos;
    ++digitos, ++enteros, ++p;
  }
  if (p < fin && *p == '.') {
    ++p;
    while (p < fin && es_digito(*p)) {
      if (digitos < 19) mantisa = mantisa * 10 + static_cast<uint64_t>(*p - '0');
      if (primera_no_cero < 0 && *p != '0') primera_no_cero = digitos;
      ++digitos, ++decimales, ++p;
    }
  }
  if (digitos == 0) return std::nullopt;
  int64_t exponente = 0;
  if (p < fin && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negativo = false;
    if (p < fin && (*p == '+' || *p == '-')) {
      exp_negativo = *p == '-';
      ++p;
    }
    if (p == fin || !es_digito(*p)) return std::nullopt;
    while (p < fin && es_digito(*p)) {
      // Saturate: beyond this every value is zero or infinite anyway.
      if (exponente < 1000000000) exponente = exponente * 10 + (*p - '0');
      ++p;
    }
    if (exp_negativo) exponente = -exponente;
  }
  if (p != fin) return std::nullopt;

  if (primera_no_cero < 0) return negativo ? -0.0 : 0.0;
  // Exact mantissa and exact power of ten: one correctly rounded operation.
  if (digitos <= 15) {
    int64_t e = exponente - decimales;
    if (e >= -22 && e <= 22) {
      double x = static_cast<double>(mantisa);
      x = e < 0 ? x / POTENCIAS10[-e] : x * POTENCIAS10[e];
      return negativo ? -x : x;
    }
  }
  double x = 0.0;
  auto r = std::from_chars(cifras, fin, x, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Either infinite or a non-zero value that rounds to zero: tell them apart
    // by the decimal exponent of the first significant digit.
    int64_t orden = (enteros - 1 - primera_no_cero) + exponente;
    if (orden >= 0) return std::nullopt;
    return negativo ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != fin || !std::isfinite(x)) return std::nullopt;
  return negativo ? -x : x;
}

namespace interno {

void ParcialColumna::vaciar() {
  faltantes = 0;
  presentes = 0;
  n_numeros = 0;
  muestra.vaciar();
  distintos.vaciar();
  desborda = false;
  mezclado = false;
}

namespace {

constexpr size_t ADELANTO = AcumuladorColumna::ADELANTO;

// The short values one batch's column has already met, direct-mapped by
// their bytes: in a column of few distinct values nearly every value is a
// repeat, and a repeat then costs one load instead of a hash, a set probe and
// a string compare. A value is kept only once it is counted (in the set, or
// in the sample, which is counted from itself at the end), with its number.
// One per thread, emptied between calls by a new generation.
class Memo {
 public:
  static Memo& del_hilo() {
    thread_local Memo m;
    return m;
  }
  // A value of 1 to 7 bytes as one word: its bytes and its length. 0 for
  // other lengths.
  static uint64_t clave_de(std::string_view v) {
    const size_t n = v.size();
    const char* p = v.data();
    uint64_t b;
    if (n >= 8 || n == 0) return 0;
    if (n >= 4) {
      b = detalle_hash::cargar32(p) | (detalle_hash::cargar32(p + n - 4) << ((n - 4) * 8));
    } else {
      // The first, the middle and the last byte tell apart every value of
      // one to three bytes of the same length.
      b = uint64_t{static_cast<uint8_t>(p[0])} | (uint64_t{static_cast<uint8_t>(p[n >> 1])} << 8) |
          (uint64_t{static_cast<uint8_t>(p[n - 1])} << 16);
    }
    return b | (uint64_t{n} << 56);
  }
  bool buscar(uint64_t clave, double& numero) const {
    const Entrada& e = entradas_[indice(clave)];
    if (e.generacion != generacion_ || e.clave != clave) return false;
    numero = e.numero;
    return true;
  }
  void guardar(uint64_t clave, std::optional<double> x) {
    entradas_[indice(clave)] = {clave, x ? *x : __builtin_nan(""), generacion_};
  }
  void olvidar() {
    if (++generacion_ == 0) {
      std::fill(entradas_.begin(), entradas_.end(), Entrada{});
      generacion_ = 1;
    }
  }

 private:
  static constexpr int BITS = 12;
  struct Entrada {
    uint64_t clave = 0;
    double numero = 0;  // NaN: not a number (es_numero never gives NaN)
    uint32_t generacion = 0;
  };
  static size_t indice(uint64_t clave) { return static_cast<size_t>((clave * 0x9E3779B97F4A7C15ull) >> (64 - BITS)); }
  std::vector<Entrada> entradas_ = std::vector<Entrada>(size_t{1} << BITS);
  uint32_t generacion_ = 1;
};

// Column j of every record of the batch, in order. Each value goes to
// muestra.anadir(v) when its row is in the sample; a missing one is counted, and
// any other is looked up in `set` when its row is past the sample (while
// `con_set`: the set also remembers whether a value is a number) or parsed,
// and numero(x) is called for a number. A new value that the full set
// refuses turns `con_set` off and calls desborda().
template <class Muestra, class Numero, class Desborda>
void recorrer_columna(const Lote& lote, size_t j, uint64_t muestra_max, ConjuntoDistintos& set, bool& con_set,
                      uint64_t& faltantes, uint64_t& presentes, Muestra& muestra, Numero&& numero,
                      Desborda&& desborda) {
  const char* base = reinterpret_cast<const char*>(lote.bytes.data());
  const uint64_t filas = lote.filas;
  // Rows [0, en_muestra) go to the sample; the distinct values of the rest to the set.
  uint64_t en_muestra = 0;
  if (lote.primera_fila < muestra_max) en_muestra = std::min<uint64_t>(filas, muestra_max - lote.primera_fila);
  std::string sin_comillas[ADELANTO];
  std::string decodificado[ADELANTO];
  Memo& memo = Memo::del_hilo();
  // A column whose values seldom repeat within a batch only pays for the
  // memo: it is left after its first rows if they found few repeats.
  constexpr uint64_t PRUEBA_MEMO = 1024;
  bool con_memo = true;
  uint64_t aciertos = 0;
  struct Preparado {
    std::string_view v;
    uint64_t h;
    uint64_t clave;  // Memo::clave_de(v), when v is not there yet
    double numero;   // when v is there: its number, or NaN
    bool en_memo;
  };
  Preparado cola[ADELANTO];
  for (uint64_t r = 0; r < filas + ADELANTO; ++r) {
    // The slot of row r - ADELANTO is the one row r is prepared into.
    if (r >= ADELANTO) {
      const uint64_t q = r - ADELANTO;
      const Preparado& pr = cola[q % ADELANTO];
      const std::string_view v = pr.v;
      if (q < en_muestra) muestra.anadir(v);
      if (faltante(v)) {
        ++faltantes;
      } else if (pr.en_memo) {
        // Seen before in this batch: counted already, and parsed.
        ++presentes;
        if (pr.numero == pr.numero) numero(pr.numero);
      } else {
        ++presentes;
        std::optional<double> x;
        bool contado = true;
        if (q >= en_muestra && con_set) {
          ConjuntoDistintos::Busqueda b = set.buscar(v, pr.h);
          if (b.encontrada) {
            x = b.encontrada->como_numero();
          } else {
            x = posible_numero(v) ? es_numero(v) : std::nullopt;
            if (set.lleno()) {
              con_set = false;
              contado = false;
              desborda();
            } else {
              set.insertar_en(b, v, pr.h, x);
            }
          }
        } else if (posible_numero(v)) {
          x = es_numero(v);
        }
        if (x) numero(*x);
        if (pr.clave && contado) memo.guardar(pr.clave, x);
      }
    }
    if (r < filas) {
      const size_t k = r % ADELANTO;
      Preparado& pr = cola[k];
      pr.v = {};
      pr.h = 0;
      pr.clave = 0;
      pr.en_memo = false;
      const uint64_t i = lote.primeros[r] + j;
      if (i < lote.primeros[r + 1]) {
        const Campo& c = lote.campos[i];
        const uint64_t inicio = i == 0 ? 0 : lote.campos[i - 1].final() + 1;
        std::string_view crudo(base + inicio, c.final() - inicio);
        pr.v = interno::valor_de_campo(crudo, c.comillas(), sin_comillas[k], decodificado[k]);
      }
      if (!faltante(pr.v)) {
        if (r == PRUEBA_MEMO) con_memo = aciertos * 4 >= PRUEBA_MEMO;
        if (con_memo) {
          pr.clave = Memo::clave_de(pr.v);
          pr.en_memo = pr.clave && memo.buscar(pr.clave, pr.numero);
          aciertos += pr.en_memo;
        }
        if (!pr.en_memo && r >= en_muestra && con_set) {
          pr.h = hash_texto(pr.v);
          set.precargar(pr.h);
        }
      }
    }
  }
  memo.olvidar();
}

}  // namespace

void AcumuladorColumna::preparar(const Lote& lote, size_t j, uint64_t muestra_max, bool con_distintos,
                                 ParcialColumna& p) {
  p.vaciar();
  // A column past the cap needs no set: its room goes too.
  if (!con_distintos) p.distintos = ConjuntoDistintos();
  if (p.numeros.size() < lote.filas) p.numeros.resize(lote.filas);
  double* numeros = p.numeros.data();
  double* escrito = numeros;
  bool con_set = con_distintos;
  recorrer_columna(
      lote, j, muestra_max, p.distintos, con_set, p.faltantes, p.presentes, p.muestra,
      [&](double x) { *escrito++ = x; },
      // More distinct values in this batch alone than the profile counts.
      [&] { p.desborda = true; });
  p.n_numeros = static_cast<uint64_t>(escrito - numeros);
}

void AcumuladorColumna::procesar(const Lote& lote, size_t j, uint64_t muestra_max,
                                 const std::shared_ptr<AlmacenTextos>& almacen) {
  n += lote.filas;
  bool con_set = !desbordada;
  Corrida c = corrida;
  auto recorrer = [&](auto& destino) {
    recorrer_columna(
        lote, j, muestra_max, distintos, con_set, faltantes, presentes, destino, [&](double x) { c.sumar(x); },
        [&] { desbordada = true; });
  };
  if (lote.primera_fila < muestra_max) {
    // In order, so the sample values go straight to their place.
    ValoresMuestra::Escritor escritor(muestra, almacen);
    recorrer(escritor);
  } else {
    struct {
      void anadir(std::string_view) {}
    } ninguna;
    recorrer(ninguna);
  }
  corrida = c;
  if (desbordada) distintos = ConjuntoDistintos();
}

void AcumuladorColumna::plegar(const ParcialColumna& p, uint64_t filas, const std::shared_ptr<AlmacenTextos>& almacen) {
  n += filas;
  faltantes += p.faltantes;
  presentes += p.presentes;
  // The one part of a column that cannot be spread over threads.
  Corrida c = corrida;
  for (uint64_t i = 0; i < p.n_numeros; ++i) c.sumar(p.numeros[i]);
  corrida = c;
  muestra.anadir(almacen, p.muestra.bytes, p.muestra.fines);
}

void AcumuladorColumna::mezclar(ParcialColumna& p) {
  p.mezclado = true;
  if (desbordada) return;
  if (p.desborda) {
    desbordada = true;
  } else {
    p.distintos.recorrer([&](std::string_view v) {
      if (!desbordada && !distintos.insertar(v)) desbordada = true;
    });
  }
  if (desbordada) distintos = ConjuntoDistintos();
}

void AcumuladorColumna::contar_distintos_de_la_muestra(ConjuntoDistintos& aparte) {
  if (!desbordada) {
    ConjuntoDistintos& set = distintos.size() > 0 ? distintos : aparte;
    // Hashed ADELANTO values ahead, so that the slot each probes is being
    // fetched: a column's set is too large to stay in cache.
    struct Preparado {
      std::string_view v;
      uint64_t h;
    };
    Preparado cola[ADELANTO];
    size_t listos = 0;
    auto insertar = [&](const Preparado& p) {
      const ConjuntoDistintos::Busqueda b = set.buscar(p.v, p.h);
      if (b.encontrada) return true;
      if (set.lleno()) return false;
      // The sample outlives the set: its values need no copy. The set goes
      // right after, so nobody asks whether they are numbers.
      set.insertar_en(b, p.v, p.h, std::nullopt, false);
      return true;
    };
    for (std::string_view v : muestra) {
      if (faltante(v)) continue;
      Preparado& p = cola[listos++ % ADELANTO];
      if (listos > ADELANTO && !insertar(p)) {
        desbordada = true;
        break;
      }
      p = {v, hash_texto(v)};
      set.precargar(p.h);
    }
    for (size_t i = listos > ADELANTO ? listos - ADELANTO : 0; !desbordada && i < listos; ++i)
      if (!insertar(cola[i % ADELANTO])) desbordada = true;
    unicos = set.size();
    aparte.vaciar();
  }
  distintos = ConjuntoDistintos();
}

PerfilColumna AcumuladorColumna::perfil() const {
  PerfilColumna p;
  p.nombre = nombre;
  p.n = n;
  p.faltantes = faltantes;
  p.propFaltantes = n == 0 ? 0.0 : static_cast<double>(faltantes) / static_cast<double>(n);
  p.unicos = desbordada ? DISTINTOS_MAX : unicos;
  p.unicosExactos = !desbordada;
  const uint64_t k = corrida.k;
  p.numericos = k;
  bool numerica = presentes > 0 && static_cast<double>(k) / static_cast<double>(presentes) >= 0.95;
  if (numerica) {
    p.tipo = p.unicos < 3 ? "binaria" : "numerica";
    p.media = corrida.media;
    p.min = corrida.min;
    p.max = corrida.max;
    p.suma = corrida.suma;
    if (k >= 2) {
      double varianza = corrida.m2 / static_cast<double>(k - 1);
      p.varianza = varianza;
      p.sd = std::sqrt(varianza);
    }
  } else {
    p.tipo = p.unicos <= 20 ? "categorica" : "texto";
  }
  return p;
}

}  // namespace interno
}  // namespace nucleo
