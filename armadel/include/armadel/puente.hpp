#pragma once
// The page scripts of the framework, embedded at build time.

#include "armadel/contexto.hpp"

namespace armadel {

ScriptsPuente scripts_del_puente();

}  // namespace armadel
