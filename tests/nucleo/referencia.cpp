/*
 * Provides a plain byte-at-a-time CSV reader and column profiler, used as the expected behaviour
 * in tests. Bytes go in through empujar_byte, a three-state quote machine. Each completed field is
 * decoded by decodificar and stored; each completed record is handled by cerrar_registro. The
 * first record becomes the header, and later records feed one Acumulador per column through
 * actualizar. perfilar_columnas must be called last: it flushes any unterminated record and turns
 * the accumulators into per-column profiles. Once an error is latched, further bytes are ignored.
 */
#include "referencia.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace referencia {

// Replaces each maximal invalid subsequence with one U+FFFD. For "\xE2\x82x", two bytes of a
// three-byte sequence match, so one replacement covers both and decoding resumes at "x".
std::string decodificar(const std::string& s) {
  std::string out;
  size_t i = 0;
  auto cont = [&](size_t j, int lo, int hi) {
    return j < s.size() && static_cast<uint8_t>(s[j]) >= lo && static_cast<uint8_t>(s[j]) <= hi;
  };
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // lo and hi narrow only the second byte's range, which excludes overlong forms, surrogates and
    // values above U+10FFFF.
    int largo = 0, lo = 0x80, hi = 0xBF;
    if (b < 0x80)
      largo = 1;
    else if (b >= 0xC2 && b <= 0xDF)
      largo = 2;
    else if (b == 0xE0)
      largo = 3, lo = 0xA0;
    else if (b == 0xED)
      largo = 3, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF)
      largo = 3;
    else if (b == 0xF0)
      largo = 4, lo = 0x90;
    else if (b == 0xF4)
      largo = 4, hi = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3)
      largo = 4;
    if (largo == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    int ok = 1;
    while (ok < largo && cont(i + ok, ok == 1 ? lo : 0x80, ok == 1 ? hi : 0xBF)) ++ok;
    if (ok == largo)
      out.append(s, i, largo);
    else
      out += "\xEF\xBF\xBD";
    // Advances past the bytes that matched, at least one, so a bad continuation byte is examined
    // again as a possible lead.
    i += ok;
  }
  return out;
}

namespace {

// The Unicode White_Space code points; U+200B and U+FEFF are not included.
bool blanco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Code points with their byte offsets; the input is valid UTF-8.
std::vector<std::pair<size_t, char32_t>> puntos(const std::string& s) {
  std::vector<std::pair<size_t, char32_t>> r;
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    r.push_back({i, c});
    i += n;
  }
  return r;
}

}  // namespace

// Trims by code points, then slices by byte offsets, so multi-byte spaces at either end are
// removed whole.
std::string recortar(const std::string& s) {
  auto p = puntos(s);
  size_t a = 0, z = p.size();
  while (a < z && blanco(p[a].second)) ++a;
  while (z > a && blanco(p[z - 1].second)) --z;
  if (a == z) return "";
  size_t ini = p[a].first;
  size_t fin = z < p.size() ? p[z].first : s.size();
  return s.substr(ini, fin - ini);
}

std::optional<double> numero(const std::string& v) {
  size_t i = 0, n = v.size();
  auto digito = [&](size_t j) { return j < n && v[j] >= '0' && v[j] <= '9'; };
  // Accepts an optional sign, digits with an optional fraction and at least one digit overall,
  // then an optional exponent that needs digits. The whole string must match, so ".5" and "5."
  // pass while "." and "1e" fail.
  if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
  size_t d = 0;
  while (digito(i)) ++i, ++d;
  if (i < n && v[i] == '.') {
    ++i;
    while (digito(i)) ++i, ++d;
  }
  if (d == 0) return std::nullopt;
  if (i < n && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
    if (!digito(i)) return std::nullopt;
    while (digito(i)) ++i;
  }
  if (i != n) return std::nullopt;
  // glibc's strtod is correctly rounded; the C locale uses '.'.
  std::setlocale(LC_NUMERIC, "C");
  double x = std::strtod(v.c_str(), nullptr);
  // Overflow such as "1e999" becomes infinity in strtod and is rejected here.
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

void Lector::empujar_byte(uint8_t b) {
  if (error_pendiente_) return;
  // There are three states: outside quotes, inside quotes, and inside quotes right after a quote.
  // A quote outside quotes opens quoting even in mid-field. A '\r' is kept in the field and later
  // removed by trimming.
  if (!en_comillas_) {
    if (b == '"')
      en_comillas_ = true;
    else if (b == separador_)
      cerrar_campo();
    else if (b == '\n')
      cerrar_campo(), cerrar_registro();
    else
      campo_.push_back(static_cast<char>(b));
  } else if (!comilla_pendiente_) {
    if (b == '"')
      comilla_pendiente_ = true;
    else
      campo_.push_back(static_cast<char>(b));
  } else {
    // A pending quote followed by another quote is an escaped quote. Followed by any other byte,
    // the pending quote closes the quoting and the byte continues the field, so "ab"c reads as
    // abc.
    if (b == '"') {
      campo_.push_back('"');
      comilla_pendiente_ = false;
    } else if (b == separador_) {
      en_comillas_ = comilla_pendiente_ = false;
      cerrar_campo();
    } else if (b == '\n') {
      en_comillas_ = comilla_pendiente_ = false;
      cerrar_campo();
      cerrar_registro();
    } else {
      en_comillas_ = comilla_pendiente_ = false;
      campo_.push_back(static_cast<char>(b));
    }
  }
}

// Returns the latched error and clears it.
std::optional<std::string> Lector::tomar_error() {
  auto e = error_pendiente_;
  error_pendiente_.reset();
  return e;
}

void Lector::cerrar_campo() {
  registro_actual_.push_back(decodificar(campo_));
  campo_.clear();
}

void Lector::cerrar_registro() {
  // registros_ counts every record, including the header and blank rows, so row numbers in
  // messages count from the header as 1.
  ++registros_;
  std::vector<std::string> campos = std::move(registro_actual_);
  registro_actual_.clear();
  if (!con_cabecera_) {
    std::vector<std::string> nombres;
    for (size_t i = 0; i < campos.size(); ++i) {
      std::string t = recortar(campos[i]);
      // Blank header names become columna_N, with N starting at 1. Names that still repeat after
      // trimming latch an error, and the header stays unset.
      nombres.push_back(t.empty() ? "columna_" + std::to_string(i + 1) : t);
    }
    std::set<std::string> vistos(nombres.begin(), nombres.end());
    if (vistos.size() != nombres.size()) {
      error_pendiente_ = "La cabecera del CSV contiene nombres de columna duplicados.";
      return;
    }
    cabecera_ = nombres;
    acumuladores_.assign(nombres.size(), Acumulador{});
    for (size_t j = 0; j < nombres.size(); ++j) acumuladores_[j].nombre = nombres[j];
    con_cabecera_ = true;
    return;
  }
  bool todo_blanco = true;
  for (const auto& c : campos) todo_blanco = todo_blanco && recortar(c).empty();
  // Rows whose fields are all blank after trimming are skipped and not counted in filas_.
  if (todo_blanco) return;
  if (campos.size() > cabecera_.size()) {
    error_pendiente_ = "La fila " + std::to_string(registros_) + " del CSV tiene más campos que la cabecera (" +
                       std::to_string(campos.size()) + " frente a " + std::to_string(cabecera_.size()) + ").";
    return;
  }
  ++filas_;
  bool a_muestra = muestra_.size() < muestra_max_;
  std::vector<std::string> fila;
  for (size_t j = 0; j < cabecera_.size(); ++j) {
    // Short rows are padded with empty values, which count as missing.
    std::string v = j < campos.size() ? recortar(campos[j]) : "";
    actualizar(acumuladores_[j], v);
    if (a_muestra) fila.push_back(v);
  }
  if (a_muestra) muestra_.push_back(fila);
}

void Lector::actualizar(Acumulador& a, const std::string& v) {
  ++a.n;
  // These five spellings count as missing and take no part in the distinct or numeric statistics.
  if (v == "" || v == "NA" || v == "NaN" || v == "N/A" || v == "null") {
    ++a.faltantes;
    return;
  }
  ++a.presentes;
  if (!a.distintos.count(v)) {
    // Once the set holds DISTINTOS_MAX values, any new value clears unicos_exactos, and the unique
    // count becomes a lower bound.
    if (a.distintos.size() < nucleo::DISTINTOS_MAX)
      a.distintos.insert(v);
    else
      a.unicos_exactos = false;
  }
  if (auto x = numero(v)) {
    ++a.numericos;
    ++a.k;
    // Welford's update. For the values 1 and 3, the mean goes 1 then 2 and m2 goes 0 then 2, which
    // gives a variance of 2.
    double d = *x - a.media;
    a.media = a.media + d / static_cast<double>(a.k);
    a.m2 = a.m2 + d * (*x - a.media);
    a.suma = a.suma + *x;
    if (*x < a.min) a.min = *x;
    if (*x > a.max) a.max = *x;
  }
}

base::Resultado<nucleo::TablaLeida> Lector::perfilar_columnas(uint64_t bytes, unsigned __int128 ms) {
  using R = base::Resultado<nucleo::TablaLeida>;
  // A quote still pending at end of input counts as a closing quote, so only an open quoted field
  // fails.
  if (en_comillas_ && !comilla_pendiente_) return R::fallo("El CSV termina dentro de un campo entrecomillado.");
  // Flushes a final record that lacks a trailing newline. A file ending in '\n' adds no extra
  // record.
  if (!campo_.empty() || !registro_actual_.empty()) {
    cerrar_campo();
    cerrar_registro();
  }
  if (error_pendiente_) return R::fallo(*error_pendiente_);
  if (!con_cabecera_) return R::fallo("El archivo está vacío.");
  nucleo::TablaLeida t;
  t.separador = separador_;
  t.filas = filas_;
  t.filasMuestra = muestra_.size();
  t.muestreada = t.filasMuestra < t.filas;
  for (size_t j = 0; j < cabecera_.size(); ++j) {
    nucleo::Columna c{cabecera_[j], {}};
    for (const auto& fila : muestra_) c.valores.push_back(fila[j]);
    t.columnas.push_back(c);
    const Acumulador& a = acumuladores_[j];
    nucleo::PerfilColumna p;
    p.nombre = a.nombre;
    p.n = a.n;
    p.faltantes = a.faltantes;
    p.propFaltantes = a.n == 0 ? 0.0 : static_cast<double>(a.faltantes) / static_cast<double>(a.n);
    p.unicos = a.distintos.size();
    p.unicosExactos = a.unicos_exactos;
    p.numericos = a.numericos;
    // A column is numeric when at least 95% of its present values parse, for example 19 of 20.
    // Fewer than 3 distinct values makes it binaria.
    if (a.presentes > 0 && static_cast<double>(a.numericos) / static_cast<double>(a.presentes) >= 0.95) {
      p.tipo = p.unicos < 3 ? "binaria" : "numerica";
      p.media = a.media;
      p.min = a.min;
      p.max = a.max;
      p.suma = a.suma;
      // Sample variance needs at least two numeric values; otherwise varianza and sd stay unset.
      if (a.k >= 2) {
        p.varianza = a.m2 / static_cast<double>(a.k - 1);
        p.sd = std::sqrt(*p.varianza);
      }
    } else {
      p.tipo = p.unicos <= 20 ? "categorica" : "texto";
    }
    t.perfil.push_back(p);
  }
  t.bytes = bytes;
  t.ms = ms;
  return t;
}

}  // namespace referencia
