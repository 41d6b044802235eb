/*
 * Writes whole lines to standard output under one mutex, so lines from different threads do not
 * interleave. Each line ends with a newline and a flush. A short write, a failed newline or a
 * failed flush counts one lost line and clears the stream's error, so later lines still get their
 * try.
 */
#include "salida_orden.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "base/json.hpp"

namespace zurvo {

namespace {

std::mutex salida_m;
std::atomic<unsigned> perdidas{0};

// Under salida_m: ends the line and tells whether all of it went out.
void cerrar_linea(bool bien) {
  // The call comes before && bien, so the newline and the flush are tried even after a failed
  // write.
  bien = std::fputc('\n', stdout) != EOF && bien;
  bien = std::fflush(stdout) == 0 && bien;
  if (!bien) {
    ++perdidas;
    std::clearerr(stdout);
  }
}

}  // namespace

void escribir_linea(const std::string& linea) {
  std::lock_guard l(salida_m);
  cerrar_linea(std::fwrite(linea.data(), 1, linea.size(), stdout) == linea.size());
}

// An ok reply's content is taken as already-JSON text and moved in unchanged. An error's message
// is encoded as a JSON string.
LineaDeRespuesta linea_de_respuesta(const std::string& orden, armadel::Respuesta r) {
  LineaDeRespuesta l;
  const bool ok = r.es_ok();
  if (ok) {
    l.valor = r.tomar_contenido();
  } else {
    base::EscritorJson(l.valor).texto(r.contenido());
  }
  base::EscritorJson w(l.resto);
  w.empezar_objeto();
  w.clave(ok ? "ok" : "error");
  // This records the offset in resto where the value belongs, just after the key. 'ok' or 'error'
  // sorts before 'orden', keeping the keys ascending.
  l.hueco = w.hueco(0);
  w.clave("orden");
  w.texto(orden);
  w.terminar_objeto();
  return l;
}

void escribir(const LineaDeRespuesta& l) {
  std::lock_guard g(salida_m);
  const std::string_view resto = l.resto;
  bool bien = true;
  // resto up to hueco, then the value, then the rest of resto: the value is written without being
  // copied into the line.
  for (std::string_view parte : {resto.substr(0, l.hueco), std::string_view(l.valor), resto.substr(l.hueco)}) {
    bien = std::fwrite(parte.data(), 1, parte.size(), stdout) == parte.size() && bien;
  }
  cerrar_linea(bien);
}

unsigned lineas_perdidas() { return perdidas; }

}  // namespace zurvo
