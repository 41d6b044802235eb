#pragma once
// Small JSON helpers for the framework's own messages (not for command results).

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace armadel::json {

inline std::string cadena(std::string_view s) {
  std::string out;
  base::EscritorJson w(out);
  w.texto(s);
  return out;
}

}  // namespace armadel::json
