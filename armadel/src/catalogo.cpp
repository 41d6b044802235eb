#include "armadel/catalogo.hpp"

#include <map>
#include <set>
#include <stdexcept>

namespace armadel {

namespace {

struct Permiso {
  std::vector<std::string> permite;  // command names of the area
};

struct Area {
  std::string prefijo;  // "core:event", "dialog"...
  std::string clave;    // the area in a command key: "event", "dialog"...
  std::map<std::string, Permiso> permisos;
  std::vector<std::string> por_defecto;  // names of the default set
};

Area area(std::string prefijo, std::string clave, std::vector<std::string> ordenes,
          std::vector<std::string> por_defecto) {
  Area a{std::move(prefijo), std::move(clave), {}, {}};
  for (const auto& o : ordenes) {
    std::string nombre = o;
    for (auto& ch : nombre) {
      if (ch == '_') ch = '-';
    }
    a.permisos["allow-" + nombre] = Permiso{{o}};
  }
  for (const auto& d : por_defecto) {
    std::string nombre = d;
    for (auto& ch : nombre) {
      if (ch == '_') ch = '-';
    }
    a.por_defecto.push_back("allow-" + nombre);
  }
  return a;
}

const std::vector<Area>& catalogo() {
  static const std::vector<Area> c = {
      area("core:event", "event", {"listen", "unlisten", "emit", "emit_to"}, {"listen", "unlisten", "emit", "emit_to"}),
      area("dialog", "dialog", {"message", "save", "open", "confirm", "ask"}, {"message", "save", "open"}),
      area("process", "process", {"exit", "restart"}, {"exit", "restart"}),
      area("updater", "updater", {"check", "download", "install", "download_and_install"},
           {"check", "download", "install", "download_and_install"}),
  };
  return c;
}

void expandir(const std::string& nombre, std::set<std::string>& claves) {
  if (nombre == "core:default") {
    for (const auto& a : catalogo()) {
      if (a.prefijo.starts_with("core:")) expandir(a.prefijo + ":default", claves);
    }
    return;
  }
  for (const auto& a : catalogo()) {
    if (!nombre.starts_with(a.prefijo + ":")) continue;
    std::string resto = nombre.substr(a.prefijo.size() + 1);
    if (resto == "default") {
      for (const auto& p : a.por_defecto) expandir(a.prefijo + ":" + p, claves);
      return;
    }
    auto it = a.permisos.find(resto);
    if (it == a.permisos.end()) break;
    for (const auto& o : it->second.permite) claves.insert("plugin:" + a.clave + "|" + o);
    return;
  }
  throw std::runtime_error("permiso desconocido: " + nombre);
}

}  // namespace

TablaPermisos resolver(const Capacidad& capacidad) {
  std::set<std::string> claves;
  for (const auto& p : capacidad.permisos) expandir(p, claves);
  TablaPermisos t;
  for (const auto& k : claves) {
    Concesion c;
    c.contexto = capacidad.contexto;
    for (const auto& v : capacidad.ventanas) c.ventanas.push_back(PatronGlob::compilar(v));
    t.concesiones[k].push_back(std::move(c));
  }
  return t;
}

}  // namespace armadel
