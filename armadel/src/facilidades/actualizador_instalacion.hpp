#pragma once
// Installing a verified release archive (.tar.gz): the file in it named like the
// installed program replaces the program, written beside it, synced and renamed
// over it, so the program at that path is always whole, old or new.

#include <string>

#include "base/resultado.hpp"

namespace armadel::actualizacion {

// Fails, saying why, when not installed (the program is then unchanged).
base::Resultado<void> instalar(const std::string& archivo, const std::string& programa);

}  // namespace armadel::actualizacion
