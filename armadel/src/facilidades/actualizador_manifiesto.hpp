#pragma once
// The release manifest the update feed serves (format in armadel/ACTUALIZACION.md).

#include <optional>
#include <string>

#include "armadel/contexto.hpp"
#include "base/resultado.hpp"

namespace armadel::actualizacion {

// This build's platform key: "linux-x86_64", "linux-aarch64".
const char* clave_de_plataforma();

struct Publicacion {
  VersionSemantica version;
  std::string version_texto;
  std::optional<std::string> notas, fecha;
  std::string url;
  std::string firma;  // the text of the archive's .minisig file
};

// Reads the manifest and takes this platform's release from it; why the
// manifest was refused when there is none.
base::Resultado<Publicacion> analizar_manifiesto(const std::string& json);

}  // namespace armadel::actualizacion
