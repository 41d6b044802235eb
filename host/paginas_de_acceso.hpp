#pragma once
// What the browser is answered on the sign-in return.

#include <string>

namespace zurvo {

// The whole HTTP answer: 200 with the page that says the sign-in is done when
// the request was found, 404 with an empty page otherwise.
std::string respuesta_de_acceso(bool encontrada);

}  // namespace zurvo
