// Serving the app scheme: the request path's percent-decoding and the lookup
// with its fallbacks. Any path is answered (the page when nothing else fits),
// with the right headers; every file of the table is found under any mix of
// escaped and plain bytes; decoding undoes escaping and leaves the rest alone.
//
// Input: which file, which bytes to escape (and in which case), then a path.

#include <string>

#include "armadel/contexto.hpp"
#include "armadel/recursos.hpp"
#include "contexto.hpp"
#include "exigir.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace {

const armadel::Contexto& contexto() {
  static const armadel::Contexto ctx = zurvo::crear_contexto(zurvo_recursos_frontales());
  return ctx;
}

std::string escapar(uint8_t b, bool mayusculas) {
  const char* hex = mayusculas ? "0123456789ABCDEF" : "0123456789abcdef";
  return {'%', hex[b >> 4], hex[b & 15]};
}

std::string cabecera(const armadel::RespuestaRecurso& r, std::string_view nombre) {
  for (const auto& c : r.cabeceras)
    if (c.nombre == nombre) return c.valor;
  return {};
}

bool es_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  const auto& ctx = contexto();
  const auto& recursos = ctx.recursos.recursos;
  fuzz::Entrada in(datos, tam);

  // A file of the table, asked for with some of its bytes escaped.
  const armadel::Recurso& r = recursos[in.byte() % recursos.size()];
  uint8_t bits = in.byte();
  std::string pedida = "/";
  for (char c : r.clave.substr(1)) {
    bits = static_cast<uint8_t>(bits * 33 + 7);
    pedida += (bits & 3) == 0 ? escapar(static_cast<uint8_t>(c), bits & 4) : std::string(1, c);
  }
  if (bits & 8) pedida += '/';
  auto hallado = armadel::servir_recurso(ctx, pedida);
  EXIGIR(hallado);
  EXIGIR(hallado.valor().cuerpo == ctx.recursos.contenido(r));
  EXIGIR(hallado.valor().tipo_mime == armadel::tipo_mime_de(r.clave));

  // Any path at all.
  std::string_view ruta = in.resto();
  auto respuesta = armadel::servir_recurso(ctx, ruta);
  EXIGIR(respuesta);
  EXIGIR(respuesta.valor().estado == 200);
  EXIGIR(cabecera(respuesta.valor(), "Access-Control-Allow-Origin") == "zurvo://localhost");
  EXIGIR((respuesta.valor().tipo_mime == "text/html") ==
         !cabecera(respuesta.valor(), "Content-Security-Policy").empty());

  std::string decodificada = armadel::decodificar_porcentajes(ruta);
  size_t escapes = 0;
  for (size_t i = 0; i + 2 < ruta.size(); ++i) {
    if (ruta[i] == '%' && es_hex(ruta[i + 1]) && es_hex(ruta[i + 2])) {
      ++escapes;
      i += 2;
    }
  }
  // An invalid escape stays as it is; a valid one becomes one byte.
  EXIGIR(decodificada.size() == ruta.size() - 2 * escapes);
  if (escapes == 0) EXIGIR(decodificada == ruta);

  std::string escapada;
  for (size_t i = 0; i < ruta.size(); ++i) escapada += escapar(static_cast<uint8_t>(ruta[i]), i & 1);
  EXIGIR(armadel::decodificar_porcentajes(escapada) == ruta);
  return 0;
}
