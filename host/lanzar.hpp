#pragma once
// Starting a program found on PATH with an argument vector (never a shell).

#include <optional>
#include <string>
#include <vector>

namespace zurvo {

// Starts `programa` (a bare name looked up on PATH) with `argumentos`, inheriting
// the environment and the standard streams, and does not wait for it; the child
// is reaped in the background. The system's error text when it cannot start.
std::optional<std::string> lanzar_sin_esperar(const std::string& programa, const std::vector<std::string>& argumentos);

}  // namespace zurvo
