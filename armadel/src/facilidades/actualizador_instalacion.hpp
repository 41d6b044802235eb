#pragma once
// Installing a verified release archive (.tar.gz): the file in it named like the
// installed program replaces the program, written beside it, synced and renamed
// over it, so the program at that path is always whole, old or new.

#include <optional>
#include <string>

namespace armadel::actualizacion {

// nullopt when installed; otherwise why not (the program is then unchanged).
std::optional<std::string> instalar(const std::string& archivo, const std::string& programa);

}  // namespace armadel::actualizacion
