// Byte access: one block of a granted file, or the whole of it, as base64 text.

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "archivo.hpp"
#include "autorizadas.hpp"
#include "base/json.hpp"
#include "base/memoria.hpp"
#include "base/ruta.hpp"
#include "base/texto.hpp"
#include "nucleo/base64.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

constexpr const char* PREFIJO_BLOQUE = "no se pudo leer el bloque: ";
constexpr const char* PREFIJO_ARCHIVO = "no se pudo leer el archivo: ";

constexpr uint64_t BLOQUE_MAX = 16777216;
constexpr uint64_t ENTERO_MAX = 268435456;

std::string demasiado_grande(uint64_t bytes) {
  return "Ese archivo son " + std::to_string(base::megas_enteros(bytes)) +
         " MB. Un formato binario hay que tenerlo entero en memoria para descodificarlo, y el tope de esta "
         "ventana es " +
         std::to_string(base::megas_enteros(ENTERO_MAX)) +
         " MB. El texto delimitado no tiene tope porque se recorre en streaming.";
}

// Bytes are encoded as they arrive, a multiple of 3 at a time, so the file is
// never held twice: only its base64 text grows, in a string reserved up front.
constexpr size_t TROZO = 3 * 1048576;

constexpr uint64_t largo_base64(uint64_t n) { return (n + 2) / 3 * 4; }

// Reads from the file's position until `maximo` bytes are in or the file ends,
// appending their base64 text to `salida`, through one buffer of at most TROZO
// bytes. The count read, or the read's error (what was appended is then garbage).
base::Resultado<uint64_t> leer_en_base64(const Archivo& f, uint64_t maximo, std::string& salida) {
  // Every full buffer but the last holds a multiple of 3 bytes.
  const size_t cap = static_cast<size_t>(std::clamp<uint64_t>(maximo, 1, TROZO));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[cap]);
  uint64_t leidos = 0;
  bool fin = false;
  while (!fin && leidos < maximo) {
    const size_t pedir = static_cast<size_t>(std::min<uint64_t>(cap, maximo - leidos));
    size_t lleno = 0;
    while (lleno < pedir) {
      auto n = f.leer(buffer.get() + lleno, pedir - lleno);
      if (!n) return base::Resultado<uint64_t>::fallo(n.error());
      if (n.valor() == 0) {
        fin = true;
        break;
      }
      lleno += n.valor();
    }
    nucleo::anadir_base64(salida, std::span<const uint8_t>(buffer.get(), lleno));
    leidos += lleno;
  }
  return leidos;
}

}  // namespace

armadel::Respuesta leer_bloque(const std::string& ruta, uint64_t desde, uint64_t tam) {
  auto f = senalar_autorizada(ruta);
  if (!f) return armadel::Respuesta::fallo(f.error());
  auto st = f.valor().estado();
  if (!st) return armadel::Respuesta::fallo(st.error());
  // A FIFO says it holds nothing: its block is told without opening it, so that
  // its writer is left for the read that takes the whole of it.
  if (!S_ISFIFO(st.valor().st_mode)) {
    auto abierto = f.valor().reabrir_para_leer();
    if (!abierto) return armadel::Respuesta::fallo(abierto.error());
    f = std::move(abierto);
  }
  auto total = f.valor().tam();
  if (!total) return armadel::Respuesta::fallo(total.error());
  const uint64_t t = total.valor();
  // From the end on, the block is empty.
  const uint64_t n = desde >= t ? 0 : std::min(t - desde, tam);
  if (n > 0) {
    if (auto s = f.valor().situar(desde); !s) return armadel::Respuesta::fallo(s.error());
  }

  std::string out;
  base::reservar(out, static_cast<size_t>(largo_base64(n)) + 64);
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("base64");
  w.abrir_texto();
  auto k = leer_en_base64(f.valor(), n, out);
  if (!k) return armadel::Respuesta::fallo(k.error());
  w.cerrar_texto();
  w.clave("leidos");
  w.entero(k.valor());
  w.clave("total");
  w.entero(t);
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

armadel::Respuesta leer_entero(const std::string& ruta) {
  auto f = abrir_autorizada(ruta);
  if (!f) return armadel::Respuesta::fallo(f.error());
  auto st = f.valor().estado();
  if (!st) return armadel::Respuesta::fallo(st.error());
  const bool regular = S_ISREG(st.valor().st_mode);
  uint64_t bytes = regular ? static_cast<uint64_t>(st.valor().st_size) : 0;
  if (bytes > ENTERO_MAX) return armadel::Respuesta::fallo(demasiado_grande(bytes));

  const std::string nombre = base::utf8_con_reemplazo(base::nombre_de_ruta(ruta));
  std::string out;
  // Room for the escaped name too, so the tail never moves the large text.
  base::reservar(out, static_cast<size_t>(largo_base64(bytes)) + 6 * nombre.size() + 64);
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("base64");
  w.abrir_texto();
  // One byte past the limit is enough to know the file is over it, whatever it said.
  auto leidos = leer_en_base64(f.valor(), ENTERO_MAX + 1, out);
  if (!leidos) return armadel::Respuesta::fallo(leidos.error());
  if (leidos.valor() > ENTERO_MAX) return armadel::Respuesta::fallo(demasiado_grande(leidos.valor()));
  w.cerrar_texto();
  // A FIFO or a device has no size of its own: what came out of it is its size.
  if (!regular) bytes = leidos.valor();
  w.clave("bytes");
  w.entero(bytes);
  w.clave("nombre");
  w.texto(nombre);
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

Contestacion zr_bloque(Peticion& p) {
  const std::string ruta = p.args.texto("ruta");
  const uint64_t desde = p.args.entero("desde");
  const uint64_t tam = p.args.entero("tam");
  auto camino = p.app.estado<Autorizadas>().esta_autorizada(ruta);
  if (!camino) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  const uint64_t efectivo = std::clamp<uint64_t>(tam, 1, BLOQUE_MAX);
  return responder_desde_bloqueante(
      p, PREFIJO_BLOQUE, [ruta = std::move(*camino), desde, efectivo] { return leer_bloque(ruta, desde, efectivo); });
}

Contestacion zr_leer_bytes(Peticion& p) {
  const std::string ruta = p.args.texto("ruta");
  auto camino = p.app.estado<Autorizadas>().esta_autorizada(ruta);
  if (!camino) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  return responder_desde_bloqueante(p, PREFIJO_ARCHIVO, [ruta = std::move(*camino)] { return leer_entero(ruta); });
}

}  // namespace zurvo
