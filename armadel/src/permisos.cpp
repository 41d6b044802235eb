/*
 * Matches window names against glob patterns and decides whether a permission key covers a window
 * for a given execution context, checking denials before grants.
 */
#include "armadel/permisos.hpp"

namespace armadel {

PatronGlob PatronGlob::compilar(std::string_view patron) {
  PatronGlob p;
  p.patron_ = std::string(patron);
  return p;
}

// '?' matches one character and '*' any run, including an empty one. Tracing "main-*" against
// "main-2": five literals match, the '*' records estrella and marca=5, the '2' fails against the
// end of the pattern, and backtracking sets p=6 and t=6, ending with a match.
bool PatronGlob::coincide(std::string_view texto) const {
  // Iterative glob with backtracking to the last '*'.
  std::size_t p = 0, t = 0, estrella = std::string::npos, marca = 0;
  while (t < texto.size()) {
    if (p < patron_.size() && (patron_[p] == '?' || patron_[p] == texto[t])) {
      ++p;
      ++t;
    } else if (p < patron_.size() && patron_[p] == '*') {
      estrella = p++;
      marca = t;
    } else if (estrella != std::string::npos) {
      p = estrella + 1;
      t = ++marca;
    } else {
      return false;
    }
  }
  while (p < patron_.size() && patron_[p] == '*') ++p;
  // Trailing stars have been skipped, so "a*" matches "a".
  return p == patron_.size();
}

namespace {

bool alguna_aplica(const std::vector<Concesion>& lista, std::string_view ventana, ContextoEjecucion origen) {
  for (const auto& c : lista) {
    if (c.contexto != origen) continue;
    for (const auto& v : c.ventanas) {
      if (v.coincide(ventana)) return true;
    }
  }
  return false;
}

}  // namespace

bool TablaPermisos::cubre(std::string_view clave, std::string_view ventana, ContextoEjecucion origen) const {
  // A matching denial wins over any grant for the same key; a key with no matching grant is not
  // covered.
  if (auto d = denegaciones.find(clave); d != denegaciones.end() && alguna_aplica(d->second, ventana, origen)) {
    return false;
  }
  auto c = concesiones.find(clave);
  return c != concesiones.end() && alguna_aplica(c->second, ventana, origen);
}

}  // namespace armadel
