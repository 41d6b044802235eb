#include "peticion.hpp"

#include <exception>

namespace zurvo {

Contestacion responder_desde_bloqueante(Peticion& p, std::string prefijo,
                                        std::function<armadel::Respuesta()> trabajo) {
  auto respondedor = p.llamada.respondedor;
  p.app.runtime().bloqueante([respondedor, prefijo = std::move(prefijo), trabajo = std::move(trabajo)] {
    try {
      respondedor->responder(trabajo());
    } catch (const std::exception& e) {
      respondedor->responder(armadel::Respuesta::fallo(prefijo + e.what()));
    } catch (...) {
      respondedor->responder(armadel::Respuesta::fallo(prefijo + "la tarea terminó de forma anormal"));
    }
  });
  return std::nullopt;
}

}  // namespace zurvo
