#pragma once
// Starting a program found on PATH with an argument vector (never a shell).

#include <string>
#include <vector>

#include "armadel/runtime.hpp"
#include "base/resultado.hpp"

namespace zurvo {

// Starts `programa` (a bare name looked up on PATH) with `argumentos`, inheriting
// the environment and the standard streams, and does not wait for it: a task of
// the runtime's blocking pool reaps it, and the end of the run kills it if it
// is still running. The system's error text when it cannot start.
base::Resultado<void> lanzar_sin_esperar(armadel::Runtime& runtime, const std::string& programa,
                                         const std::vector<std::string>& argumentos);

}  // namespace zurvo
