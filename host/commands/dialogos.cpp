// The file dialogs: choosing a data file or a plan (both granted), and saving a
// text or bytes where the user says (never granted). The dialog's answer hands
// the file work to the blocking pool.

#include <memory>
#include <string>

#include "archivo.hpp"
#include "autorizadas.hpp"
#include "base/json.hpp"
#include "base/ruta.hpp"
#include "base/texto.hpp"
#include "formatos.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

// The cap on a plan's bytes, 8 × 1024 × 1024. leer_plan refuses a larger file before reading it
// and also bounds the read itself at this count.
constexpr uint64_t PLAN_MAX = 8388608;
// The cap on what guardar writes, 64 × 1024 × 1024 bytes. It is checked before the save dialog
// opens, so the user is never asked for a destination for content that will be refused.
constexpr uint64_t GUARDAR_MAX = 67108864;

// The file layer's text for content that is not UTF-8.
constexpr const char* NO_ES_UTF8 = "stream did not contain valid UTF-8";

std::string plan_demasiado_grande(uint64_t bytes) {
  return "Ese archivo son " + std::to_string(base::megas_enteros(bytes)) +
         " MB y un plan no llega a uno. El tope de esta ventana es " + std::to_string(base::megas_enteros(PLAN_MAX)) +
         " MB.";
}

std::string contenido_demasiado_grande(uint64_t bytes) {
  return "El contenido son " + std::to_string(base::megas_enteros(bytes)) + " MB y el tope de esta ventana es " +
         std::to_string(base::megas_enteros(GUARDAR_MAX)) + " MB.";
}

// Five filter groups. The first joins the delimited and whole-file formats, so one choice lists
// both. The final false is the same field zr_carpeta_elegir sets to true to pick a folder.
armadel::DialogoAbrir dialogo_datos() {
  return {"Abrir datos",
          {
              {"Todos los datos que Zurvo abre", extensiones({FORMATOS_DELIMITADOS, FORMATOS_ENTEROS})},
              {"Datos delimitados", extensiones({FORMATOS_DELIMITADOS})},
              {"Columnar (Parquet, Arrow)", extensiones({FORMATOS_COLUMNARES})},
              {"Estadística (Stata, SPSS, R, Excel)", extensiones({FORMATOS_ESTADISTICOS})},
              {"Ancho fijo", extensiones({FORMATOS_ANCHO_FIJO})},
          },
          false};
}

armadel::DialogoAbrir dialogo_plan() {
  return {"Abrir un plan", {{"Plan de Zurvo", {"zurvo"}}, {"Texto", {"txt", "md"}}}, false};
}

// Writes one string as a JSON string literal, which is the form the ok replies here use to return
// a bare path.
std::string texto_json(std::string_view s) {
  std::string out;
  base::EscritorJson w(out);
  w.texto(s);
  return out;
}

// The answer of an open dialog as path text, granted; nothing when cancelled.
std::optional<std::string> autorizar_elegida(armadel::Aplicacion& app, const std::optional<std::string>& elegida) {
  if (!elegida) return std::nullopt;
  // The path is made UTF-8 with replacement before it is granted, so the granted text and the text
  // sent back are the same string.
  std::string ruta = base::utf8_con_reemplazo(*elegida);
  // The grant is made on the dialog's answer. Later commands that check Autorizadas can reach this
  // file only because of it.
  app.estado<Autorizadas>().autorizar(ruta);
  return ruta;
}

// The plan's bytes, never more than PLAN_MAX of them whatever its size said.
base::Resultado<std::string> leer_plan(const std::string& ruta) {
  using R = base::Resultado<std::string>;
  auto f = Archivo::abrir(ruta);
  if (!f) return R::fallo(f.error());
  // The size is checked first, so an oversized plan is refused without reading any of it.
  auto tam = f.valor().tam();
  if (!tam) return R::fallo(tam.error());
  if (tam.valor() > PLAN_MAX) return R::fallo(plan_demasiado_grande(tam.valor()));
  auto texto = f.valor().leer_hasta(PLAN_MAX, tam.valor());
  // This covers a file that grew after tam() was taken. The message then reports the number of
  // bytes actually read rather than the earlier size.
  if (texto && texto.valor().size() > PLAN_MAX) return R::fallo(plan_demasiado_grande(texto.valor().size()));
  return texto;
}

// Shows the save dialog and writes `bytes` where the user said: the path text, or null.
template <class Bytes>
Contestacion guardar(Peticion& p, const std::string& nombre, std::shared_ptr<const Bytes> bytes) {
  if (bytes->size() > GUARDAR_MAX) return armadel::Respuesta::fallo(contenido_demasiado_grande(bytes->size()));
  // The callback captures the shared_ptr, so the bytes stay alive as long as the callback does,
  // however late the user answers.
  return responder_tras_elegir_destino(p, {"Guardar", nombre}, "", [bytes](std::optional<std::string> destino) {
    if (!destino) return armadel::Respuesta::nulo();
    std::string ruta = base::utf8_con_reemplazo(*destino);
    // Viewing the bytes as chars lets one template serve both the std::string from
    // zr_guardar_texto and the byte vector from zr_guardar_bytes.
    auto datos = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The destination is written but nothing here calls autorizar on it, unlike the two open
    // dialogs.
    if (auto e = guardar_reemplazando(ruta, datos); !e) return armadel::Respuesta::fallo(e.error());
    return armadel::Respuesta::ok(texto_json(ruta));
  });
}

}  // namespace

Contestacion zr_elegir_archivo(Peticion& p) {
  // The application is captured by reference so the callback can grant the choice. A cancelled
  // dialog answers null.
  return responder_tras_elegir(p, dialogo_datos(), "", [&app = p.app](std::optional<std::string> elegida) {
    auto ruta = autorizar_elegida(app, elegida);
    if (!ruta) return armadel::Respuesta::nulo();
    return armadel::Respuesta::ok(texto_json(*ruta));
  });
}

Contestacion zr_abrir_texto(Peticion& p) {
  return responder_tras_elegir(p, dialogo_plan(), "", [&app = p.app](std::optional<std::string> elegida) {
    auto ruta = autorizar_elegida(app, elegida);
    if (!ruta) return armadel::Respuesta::nulo();
    // The read runs after the grant, so a plan that fails to read or is too large still leaves its
    // path granted.
    auto texto = leer_plan(*ruta);
    if (!texto) return armadel::Respuesta::fallo(texto.error());
    // Invalid UTF-8 is refused rather than replaced, so any plan text that is returned is the
    // file's bytes unchanged.
    if (!base::es_utf8_valido(texto.valor())) return armadel::Respuesta::fallo(NO_ES_UTF8);

    // The reply object holds the name taken from the path, the granted path and the plan text,
    // with keys in alphabetical order.
    std::string out;
    base::EscritorJson w(out);
    w.empezar_objeto();
    w.clave("nombre");
    w.texto(base::nombre_de_ruta(*ruta));
    w.clave("ruta");
    w.texto(*ruta);
    w.clave("texto");
    w.texto(texto.valor());
    w.terminar_objeto();
    return armadel::Respuesta::ok(std::move(out));
  });
}

Contestacion zr_guardar_texto(Peticion& p) {
  const std::string nombre = p.args.texto("nombre");
  // The content is held in a shared_ptr to const so the save callback shares it instead of owning
  // a copy.
  auto contenido = std::make_shared<const std::string>(p.args.texto("contenido"));
  return guardar(p, nombre, contenido);
}

Contestacion zr_guardar_bytes(Peticion& p) {
  const std::string nombre = p.args.texto("nombre");
  auto datos = std::make_shared<const std::vector<uint8_t>>(p.args.bytes("datos"));
  return guardar(p, nombre, datos);
}

}  // namespace zurvo
