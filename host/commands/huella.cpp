// The fingerprint of a granted file, on its own: no progress is reported.

#include <string>

#include "autorizadas.hpp"
#include "base/json.hpp"
#include "nucleo/huella.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

// The prefix handed to responder_desde_bloqueante together with the work. The other commands shown
// pass an empty prefix.
constexpr const char* PREFIJO_HUELLA = "no se pudo calcular la huella: ";

}  // namespace

Contestacion zr_huella(Peticion& p) {
  const std::string ruta = p.args.texto("ruta");
  // esta_autorizada yields the granted form of the path. That form, not the raw argument, is what
  // the blocking work opens.
  auto camino = p.app.estado<Autorizadas>().esta_autorizada(ruta);
  if (!camino) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  return responder_desde_bloqueante(p, PREFIJO_HUELLA, [ruta = std::move(*camino)] {
    // The file is opened again through abrir_autorizada inside the work, and its descriptor is
    // what calcular_huella reads.
    auto f = abrir_autorizada(ruta);
    if (!f) return armadel::Respuesta::fallo(f.error());
    auto h = nucleo::calcular_huella(f.valor().fd(), ruta);
    if (!h) return armadel::Respuesta::fallo(h.error());
    std::string out;
    base::EscritorJson w(out);
    nucleo::escribir_huella_json(w, h.valor());
    return armadel::Respuesta::ok(std::move(out));
  });
}

}  // namespace zurvo
