#pragma once
// The generated application context: identity, window, security policy, page
// bridge, update settings, package information, icon and grants.

#include "armadel/contexto.hpp"

namespace zurvo {

// Builds the context from the asset set the build placed in the program.
armadel::Contexto crear_contexto(const armadel::ConjuntoRecursos& recursos);

// The configured policy text (the page's own plus frame-ancestors).
std::string politica_configurada();

}  // namespace zurvo
