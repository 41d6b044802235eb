#include "autorizadas.hpp"

#include <cstdlib>
#include <cstdio>
#include <exception>

namespace zurvo {

std::string canonicalizar(std::string_view ruta) {
  std::string copia(ruta);
  char* real = realpath(copia.c_str(), nullptr);
  if (!real) return copia;
  std::string r(real);
  std::free(real);
  return r;
}

std::string por_componentes(std::string_view ruta) {
  std::string out;
  out.reserve(ruta.size());
  for (char c : ruta) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> Autorizadas::esta_autorizada(std::string_view ruta) const {
  std::string buscada = por_componentes(canonicalizar(ruta));
  std::lock_guard l(m_);
  if (inutilizable_ || rutas_.empty()) return std::nullopt;
  auto it = rutas_.find(buscada);
  if (it == rutas_.end()) return std::nullopt;
  return *it;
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

void Autorizadas::inutilizar_para_pruebas() {
  std::lock_guard l(m_);
  inutilizable_ = true;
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
