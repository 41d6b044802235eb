#pragma once

#include "base/json.hpp"

namespace nucleo {

using base::EscritorJson;

}  // namespace nucleo
