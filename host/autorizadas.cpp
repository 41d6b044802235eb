#include "autorizadas.hpp"

#include <cstdlib>
#include <cstdio>
#include <exception>

namespace zurvo {

std::string canonicalizar(std::string_view ruta) {
  std::string copia(ruta);
  // A NUL byte cannot be part of a path: the C text would name a shorter one.
  if (copia.find('\0') != std::string::npos) return copia;
  char* real = realpath(copia.c_str(), nullptr);
  if (!real) return copia;
  std::string r(real);
  std::free(real);
  return r;
}

std::string por_componentes(std::string_view ruta) {
  const bool absoluta = !ruta.empty() && ruta.front() == '/';
  std::string out;
  out.reserve(ruta.size());
  if (absoluta) out.push_back('/');
  bool primera = true;
  size_t i = 0;
  while (i < ruta.size()) {
    size_t fin = ruta.find('/', i);
    if (fin == std::string_view::npos) fin = ruta.size();
    std::string_view c = ruta.substr(i, fin - i);
    i = fin + 1;
    if (c.empty()) continue;
    // "." says nothing inside a path; only a leading one of a relative path is kept.
    if (c == "." && (absoluta || !primera)) continue;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(c);
    primera = false;
  }
  return out;
}

std::optional<std::string> Autorizadas::esta_autorizada(std::string_view ruta) const {
  std::string buscada = canonicalizar(ruta);
  if (buscada.find('\0') != std::string::npos) return std::nullopt;
  std::string clave = por_componentes(buscada);
  std::lock_guard l(m_);
  if (inutilizable_ || rutas_.empty()) return std::nullopt;
  if (!rutas_.contains(clave)) return std::nullopt;
  return buscada;
}

void Autorizadas::autorizar(std::string_view ruta) {
  std::lock_guard l(m_);
  if (inutilizable_) return;
  try {
    if (rutas_.size() >= AUTORIZADAS_MAX) rutas_.clear();
    rutas_.insert(por_componentes(canonicalizar(ruta)));
  } catch (const std::exception&) {
    // A failure while holding the lock leaves the set unusable for the rest of the run.
    inutilizable_ = true;
  }
}

std::size_t Autorizadas::tam() const {
  std::lock_guard l(m_);
  return rutas_.size();
}

void autorizar_soltados(armadel::Aplicacion& app, const std::string&, const armadel::EventoVentana& e) {
  if (e.tipo != armadel::EventoVentana::Tipo::soltar) return;
  Autorizadas* estado = nullptr;
  try {
    estado = &app.estado<Autorizadas>();
  } catch (const std::exception&) {
    std::fprintf(stderr, "Autorizadas no está registrado\n");
    std::abort();
  }
  for (const auto& r : e.rutas) estado->autorizar(r);
}

}  // namespace zurvo
