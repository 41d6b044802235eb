#pragma once
// The permission gate in front of the framework's facility commands.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace armadel {

enum class ContextoEjecucion { local, remoto };

// A window-label glob pattern ('*' any run, '?' one character), compiled once.
class PatronGlob {
 public:
  static PatronGlob compilar(std::string_view patron);
  bool coincide(std::string_view texto) const;
  const std::string& texto() const { return patron_; }

 private:
  std::string patron_;
};

struct Concesion {
  ContextoEjecucion contexto = ContextoEjecucion::local;
  std::vector<PatronGlob> ventanas;
};

struct TablaPermisos {
  std::map<std::string, std::vector<Concesion>, std::less<>> concesiones;  // by "plugin:area|cmd"
  std::map<std::string, std::vector<Concesion>, std::less<>> denegaciones;

  // True when a grant covers the call and no denial applies.
  bool cubre(std::string_view clave, std::string_view ventana, ContextoEjecucion origen) const;
};

}  // namespace armadel
