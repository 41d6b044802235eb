#pragma once
// Running a script in the user's own interpreter: a fresh folder in the
// temporary directory holding the table and the script, the interpreter started
// there with a time limit, its output gathered, the folder removed.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"

namespace zurvo {

inline constexpr std::size_t CORRER_SCRIPT_MAX = 1048576;
inline constexpr std::size_t CORRER_TABLA_MAX = 67108864;
inline constexpr std::chrono::seconds CORRER_TIEMPO_MAX{120};
inline constexpr std::size_t CORRER_SALIDA_MAX = 524288;

struct Programa {
  std::vector<std::string> candidatos;  // tried in this order, by bare name from PATH
  std::string script;                   // the script file's name
};

// The interpreter table: exactly "r" and "python".
std::optional<Programa> programa(std::string_view interprete);

// Runs the script on the calling thread (a blocking one) and returns the result
// object as JSON, or the one message that explains the failure. The interpreter
// is killed once `limite` has passed.
base::Resultado<std::string> correr_script(std::string_view interprete, const std::vector<std::string>& candidatos,
                                           const std::string& archivo_script, std::string_view script,
                                           std::string_view tabla, std::chrono::nanoseconds limite = CORRER_TIEMPO_MAX);

// What is kept of one output stream: its first bytes, enough to decide the
// joined text's first CORRER_SALIDA_MAX bytes and whether there was more.
void retener(std::string& retenido, std::string_view bloque);

// Standard output then standard error, each decoded on its own (lossy UTF-8),
// cut at the last character boundary at or below CORRER_SALIDA_MAX with the
// marker appended; the flag tells whether it was cut.
std::pair<std::string, bool> unir_salida(std::string_view salida, std::string_view error);

}  // namespace zurvo
