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

void AcumuladorColumna::actualizar(std::string_view v, uint64_t h) {
  ++n;
  if (faltante(v)) {
    ++faltantes;
    return;
  }
  ++presentes;
  std::optional<double> x;
  // Once a value was refused the set is full and can no longer change.
  if (unicos_exactos) {
    ConjuntoDistintos::Busqueda b = distintos.buscar(v, h);
    if (b.encontrada) {
      x = b.encontrada->como_numero();
    } else {
      x = posible_numero(v) ? es_numero(v) : std::nullopt;
      if (distintos.lleno()) unicos_exactos = false;
      else distintos.insertar_en(b, v, h, x);
    }
  } else if (posible_numero(v)) {
    x = es_numero(v);
  }
  if (!x) return;
  ++numericos;
  ++k;
  double d = *x - media;
  media = media + d / static_cast<double>(k);
  m2 = m2 + d * (*x - media);
  suma = suma + *x;
  if (*x < min) min = *x;
  if (*x > max) max = *x;
}

void AcumuladorColumna::procesar(const Lote& lote, size_t j, uint64_t muestra_max, uint64_t reserva) {
  const char* base = reinterpret_cast<const char*>(lote.bytes.data());
  const uint64_t filas = lote.registros.size();
  uint64_t en_muestra = 0;
  if (lote.primera_fila < muestra_max) en_muestra = std::min<uint64_t>(filas, muestra_max - lote.primera_fila);
  const uint64_t hace_falta = muestra.size() + en_muestra;
  if (en_muestra > 0 && hace_falta > muestra.capacity() && muestra.capacity() < reserva) {
    // A small sample grows as it is read, so that a small file sets up no
    // more than it holds; past its first rows it takes the whole reservation.
    if (hace_falta <= MUESTRA_PEQUENA) {
      muestra.reserve(std::max<uint64_t>(hace_falta, 2 * muestra.capacity()));
    } else {
      // The end offsets now; the bytes once this batch's values tell their size.
      muestra.reserve(reserva);
    }
  }
  struct Preparado {
    std::string_view v;
    uint64_t h;
  };
  Preparado cola[ADELANTO];
  for (uint64_t r = 0; r < filas + ADELANTO; ++r) {
    // The slot of row r - ADELANTO is the one row r is prepared into.
    if (r >= ADELANTO) {
      const uint64_t q = r - ADELANTO;
      const Preparado& p = cola[q % ADELANTO];
      if (q < en_muestra) muestra.push_back(p.v);
      actualizar(p.v, p.h);
    }
    if (r < filas) {
      const size_t k = r % ADELANTO;
      const Registro& reg = lote.registros[r];
      Preparado& p = cola[k];
      p.v = {};
      p.h = 0;
      if (j < reg.n) {
        const Campo& c = lote.campos[reg.primero + j];
        const uint64_t inicio = j == 0 ? reg.inicio : lote.campos[reg.primero + j - 1].final() + 1;
        std::string_view crudo(base + inicio, c.final() - inicio);
        p.v = interno::valor_de_campo(crudo, c.comillas(), sin_comillas_[k], decodificado_[k]);
      }
      if (unicos_exactos && !faltante(p.v)) {
        p.h = hash_texto(p.v);
        distintos.precargar(p.h);
      }
    }
  }
  if (en_muestra > 0 && !muestra_reservada_ && reserva > 0 && muestra.capacity() >= reserva) {
    // The values so far tell the likely size of the rest; a short guess
    // just grows.
    muestra_reservada_ = true;
    const uint64_t por_valor = muestra.bytes().size() / muestra.size() + 1;
    const uint64_t bytes = muestra.bytes().size() + por_valor * (reserva - std::min(reserva, muestra.size()));
    muestra.reserve(reserva, std::min<uint64_t>(bytes, uint64_t{1} << 30));
  }
}

PerfilColumna AcumuladorColumna::perfil() const {
  PerfilColumna p;
  p.nombre = nombre;
  p.n = n;
  p.faltantes = faltantes;
  p.propFaltantes = n == 0 ? 0.0 : static_cast<double>(faltantes) / static_cast<double>(n);
  p.unicos = distintos.size();
  p.unicosExactos = unicos_exactos;
  p.numericos = numericos;
  bool numerica = presentes > 0 && static_cast<double>(numericos) / static_cast<double>(presentes) >= 0.95;
  if (numerica) {
    p.tipo = p.unicos < 3 ? "binaria" : "numerica";
    p.media = media;
    p.min = min;
    p.max = max;
    p.suma = suma;
    if (k >= 2) {
      double varianza = m2 / static_cast<double>(k - 1);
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
