/*
 * Parses and orders semantic versions. analizar first takes off build metadata after the first
 * '+', then the pre-release after the first '-'. What remains must be exactly three dot-separated
 * numbers without leading zeros. Ordering compares those three numbers, then ranks a version with
 * a pre-release below the same version without one, then compares pre-release identifiers pair by
 * pair. Build metadata never takes part in the ordering.
 */
#include "armadel/contexto.hpp"

#include <charconv>

namespace armadel {

namespace {

// Accepts only decimal digits that from_chars reads in full into a uint64_t. "0" passes. "01", the
// empty string and values that overflow give nullopt.
std::optional<uint64_t> numero_sin_ceros(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Each dot-separated identifier must be non-empty and made only of ASCII letters, digits and '-',
// so "a..b", ".a" and "a." fail. When numericos_sin_ceros is set, an all-digit identifier with a
// leading zero, such as "01", fails too.
bool identificadores_validos(std::string_view s, bool numericos_sin_ceros) {
  if (s.empty()) return false;
  std::size_t inicio = 0;
  while (inicio <= s.size()) {
    std::size_t fin = s.find('.', inicio);
    if (fin == std::string_view::npos) fin = s.size();
    std::string_view id = s.substr(inicio, fin - inicio);
    if (id.empty()) return false;
    bool todo_digitos = true;
    for (char c : id) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
      if (c < '0' || c > '9') todo_digitos = false;
    }
    if (numericos_sin_ceros && todo_digitos && id.size() > 1 && id[0] == '0') return false;
    inicio = fin + 1;
  }
  return true;
}

// Compares dot-separated pre-release identifiers by the semantic-versioning rules.
int comparar_pre(std::string_view a, std::string_view b) {
  while (true) {
    // A list that runs out first ranks lower: "alpha" < "alpha.1".
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return -1;
    if (b.empty()) return 1;
    auto pa = a.find('.'), pb = b.find('.');
    std::string_view ia = a.substr(0, pa), ib = b.substr(0, pb);
    a = pa == std::string_view::npos ? std::string_view() : a.substr(pa + 1);
    b = pb == std::string_view::npos ? std::string_view() : b.substr(pb + 1);
    // Numeric identifiers compare as numbers and rank below any alphanumeric one; alphanumeric
    // ones compare byte by byte. Example: "beta.2" < "beta.11" because 2 < 11, and "1" < "alpha".
    auto na = numero_sin_ceros(ia), nb = numero_sin_ceros(ib);
    if (na && nb) {
      if (*na != *nb) return *na < *nb ? -1 : 1;
    } else if (na) {
      return -1;
    } else if (nb) {
      return 1;
    } else if (ia != ib) {
      return ia < ib ? -1 : 1;
    }
  }
}

}  // namespace

std::optional<VersionSemantica> VersionSemantica::analizar(std::string_view t) {
  VersionSemantica v;
  // The '+' is looked for first. In "1.2.3-rc.1+exp-1", the '-' inside the build metadata is
  // therefore never taken as the start of a pre-release.
  if (auto mas = t.find('+'); mas != std::string_view::npos) {
    v.build = std::string(t.substr(mas + 1));
    if (!identificadores_validos(v.build, false)) return std::nullopt;
    t = t.substr(0, mas);
  }
  if (auto guion = t.find('-'); guion != std::string_view::npos) {
    v.pre = std::string(t.substr(guion + 1));
    if (!identificadores_validos(v.pre, true)) return std::nullopt;
    t = t.substr(0, guion);
  }
  uint64_t* partes[] = {&v.mayor, &v.menor, &v.parche};
  for (int i = 0; i < 3; ++i) {
    auto punto = t.find('.');
    if ((i < 2) == (punto == std::string_view::npos)) return std::nullopt;
    auto n = numero_sin_ceros(t.substr(0, punto));
    if (!n) return std::nullopt;
    *partes[i] = *n;
    t = punto == std::string_view::npos ? std::string_view() : t.substr(punto + 1);
  }
  return v;
}

bool VersionSemantica::operator<(const VersionSemantica& o) const {
  if (mayor != o.mayor) return mayor < o.mayor;
  if (menor != o.menor) return menor < o.menor;
  if (parche != o.parche) return parche < o.parche;
  // When the three numbers are equal, the version with a pre-release is the lesser: 1.0.0-rc.1 <
  // 1.0.0.
  if (pre.empty() != o.pre.empty()) return !pre.empty();
  return comparar_pre(pre, o.pre) < 0;
}

}  // namespace armadel
