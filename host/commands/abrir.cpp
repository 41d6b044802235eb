// The streaming open of a delimited file: pass 1 fingerprints it, pass 2 reads
// it through the reader and profiler; both report progress to the page.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "archivo.hpp"
#include "autorizadas.hpp"
#include "formatos.hpp"
#include "nucleo/csv.hpp"
#include "nucleo/huella.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "ordenes.hpp"
#include "progreso.hpp"

namespace zurvo {

namespace {

constexpr const char* PREFIJO_LECTURA = "no se pudo ejecutar la lectura: ";

constexpr uint64_t MUESTRA_POR_DEFECTO = 200000;
constexpr uint64_t MUESTRA_MAX = 1000000;
constexpr size_t CABEZA = 65536;
constexpr size_t BUFFER = 262144;
constexpr uint8_t BOM[] = {0xEF, 0xBB, 0xBF};

std::string no_es_delimitado(std::string_view ruta) {
  std::string lista;
  for (auto e : FORMATOS_DELIMITADOS) lista.append(lista.empty() ? "." : ", .").append(e);
  return "El núcleo nativo sólo recorre texto delimitado en streaming (" + lista + "), y «" +
         nucleo::utf8_con_reemplazo(ruta) +
         "» no lo es. Zurvo SÍ abre este archivo, por la otra puerta: los formatos binarios y columnares "
         "—.parquet, .arrow, .xlsx, .dta, .sav, .rds, .json— se leen enteros y los descodifica la aplicación. "
         "Si has llegado aquí es que el reparto de `P.vaEntero` no lo mandó por donde debía.";
}

bool extension_aceptada(std::string_view ruta) {
  std::string_view nombre = nucleo::nombre_de_ruta(ruta);
  size_t punto = nombre.rfind('.');
  if (nombre.empty() || punto == std::string_view::npos || punto == 0) return false;
  std::string ext = nucleo::utf8_con_reemplazo(nombre.substr(punto + 1));
  // No character outside ASCII lower-cases to a letter of the accepted
  // extensions, so ASCII lower-casing decides the same as full Unicode.
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(std::begin(FORMATOS_DELIMITADOS), std::end(FORMATOS_DELIMITADOS), ext) !=
         std::end(FORMATOS_DELIMITADOS);
}

// Pass 2's reads: small requests are served from one 256 KiB buffer, a request
// of the buffer's size or more on an empty buffer goes straight to the file.
class LecturaConBuffer {
 public:
  explicit LecturaConBuffer(const Archivo& f) : f_(f), buffer_(new uint8_t[BUFFER]) {}

  // The count served (0 at the end of the file), or the read's error.
  nucleo::Resultado<size_t> pedir(uint8_t* destino, size_t n) {
    if (pos_ < lleno_) {
      size_t k = std::min(n, lleno_ - pos_);
      std::memcpy(destino, buffer_.get() + pos_, k);
      pos_ += k;
      return k;
    }
    if (n >= BUFFER) return f_.leer(destino, n);
    auto r = f_.leer(buffer_.get(), BUFFER);
    if (!r) return r;
    pos_ = 0;
    lleno_ = r.valor();
    size_t k = std::min(n, lleno_);
    std::memcpy(destino, buffer_.get(), k);
    pos_ = k;
    return k;
  }

 private:
  const Archivo& f_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t pos_ = 0;
  size_t lleno_ = 0;
};

// CR LF and lone CR become LF in place (the text only shrinks), so the reader
// gets the whole block in one call instead of one call per line.
std::span<const uint8_t> normalizar_en_sitio(nucleo::NormalizadorFinDeLinea& n, std::span<uint8_t> bloque) {
  uint8_t* escrito = bloque.data();
  n.normalizar(bloque, [&](std::span<const uint8_t> trozo) {
    if (trozo.data() != escrito) std::memmove(escrito, trozo.data(), trozo.size());
    escrito += trozo.size();
  });
  return {bloque.data(), static_cast<size_t>(escrito - bloque.data())};
}

unsigned __int128 milisegundos_desde(std::chrono::steady_clock::time_point inicio) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - inicio).count();
  return ns > 0 ? static_cast<unsigned __int128>(ns) / 1000000 : 0;
}

}  // namespace

nucleo::Resultado<std::string> leer_y_perfilar(const std::string& ruta, std::optional<uint64_t> muestra_max,
                                               armadel::Aplicacion& app) {
  using R = nucleo::Resultado<std::string>;
  const uint64_t limite = muestra_max ? std::min(*muestra_max, MUESTRA_MAX) : MUESTRA_POR_DEFECTO;
  EstadoProgreso estado;
  auto reportar = [&](Fase fase, uint64_t bytes, uint64_t total) {
    emitir_progreso(estado, app, fase, bytes, total);
  };

  if (!extension_aceptada(ruta)) return R::fallo(no_es_delimitado(ruta));
  auto tam = tam_de_ruta(ruta);
  if (!tam) return R::fallo(tam.error());
  const uint64_t total = tam.valor();

  auto huella = nucleo::calcular_huella(ruta, [&](uint64_t n) { reportar(Fase::huella, n, total); });
  if (!huella) return R::fallo(huella.error());

  auto abierto = Archivo::abrir(ruta);
  if (!abierto) return R::fallo(abierto.error());
  const auto inicio = std::chrono::steady_clock::now();
  LecturaConBuffer lectura(abierto.valor());

  std::unique_ptr<uint8_t[]> cabeza(new uint8_t[CABEZA]);
  size_t h = 0;
  while (h < CABEZA) {
    auto n = lectura.pedir(cabeza.get() + h, CABEZA - h);
    if (!n) return R::fallo(n.error());
    if (n.valor() == 0) break;
    h += n.valor();
  }
  reportar(Fase::tabla, h, total);

  std::span<uint8_t> contenido(cabeza.get(), h);
  if (h >= 3 && std::memcmp(cabeza.get(), BOM, 3) == 0) contenido = contenido.subspan(3);
  const uint8_t separador = nucleo::detectar_separador(contenido);
  auto lector = nucleo::LectorCsv::nuevo(separador, limite);

  nucleo::NormalizadorFinDeLinea normalizador;
  lector.empujar_bloque(normalizar_en_sitio(normalizador, contenido));
  if (auto e = lector.tomar_error()) return R::fallo(std::move(*e));

  std::unique_ptr<uint8_t[]> bloque(new uint8_t[BUFFER]);
  uint64_t cuenta = h;
  for (;;) {
    auto n = lectura.pedir(bloque.get(), BUFFER);
    if (!n) return R::fallo(n.error());
    if (n.valor() == 0) break;
    lector.empujar_bloque(normalizar_en_sitio(normalizador, std::span<uint8_t>(bloque.get(), n.valor())));
    if (auto e = lector.tomar_error()) return R::fallo(std::move(*e));
    cuenta += n.valor();
    reportar(Fase::tabla, cuenta, total);
  }
  const unsigned __int128 ms = milisegundos_desde(inicio);

  auto tabla = std::move(lector).perfilar_columnas(huella.valor().bytes, ms);
  if (!tabla) return R::fallo(tabla.error());

  std::string out;
  nucleo::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("huella");
  nucleo::escribir_huella_json(w, huella.valor());
  w.clave("tabla");
  nucleo::escribir_tabla_json(w, tabla.valor());
  w.terminar_objeto();
  return out;
}

Contestacion zr_abrir(Peticion& p) {
  const std::string ruta = p.args.texto("ruta");
  const std::optional<uint64_t> muestra_max = p.args.entero_opcional("muestraMax");
  auto camino = p.app.estado<Autorizadas>().esta_autorizada(ruta);
  if (!camino) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  armadel::Aplicacion& app = p.app;
  return responder_desde_bloqueante(p, PREFIJO_LECTURA, [ruta = std::move(*camino), muestra_max, &app] {
    auto r = leer_y_perfilar(ruta, muestra_max, app);
    if (!r) return armadel::Respuesta::fallo(r.error());
    return armadel::Respuesta::ok(std::move(r).valor());
  });
}

}  // namespace zurvo
