/*
 * Turns the update feed's JSON into the release for this build's platform. The document is parsed
 * with the simdjson DOM. "version" must be a string that parses as a semantic version. "notes" and
 * "pub_date" may be absent or null but otherwise must be strings. "platforms" must be an object
 * with an entry under this build's key, holding "url" and "signature" strings. The signature is
 * base64-decoded here, so Publicacion.firma holds the .minisig text. Every structural fault is
 * reported through rechazo; a missing platform entry gets a message of its own.
 */
#include "actualizador_manifiesto.hpp"

#include <simdjson.h>

#include "actualizador_firma.hpp"

namespace armadel::actualizacion {

namespace {

using R = base::Resultado<Publicacion>;

R rechazo(std::string por_que) { return R::fallo("the update manifest is malformed: " + std::move(por_que)); }

// Nothing when absent or null; a failure when present with another type.
base::Resultado<std::optional<std::string>> texto(simdjson::dom::object o, const char* clave) {
  simdjson::dom::element e;
  // A lookup error, meaning the key is absent, is treated the same as an explicit null.
  if (o[clave].get(e) || e.is_null()) return std::optional<std::string>();
  std::string_view s;
  if (e.get(s)) return base::Resultado<std::optional<std::string>>::fallo("not a string");
  return std::optional<std::string>(s);
}

}  // namespace

// Chosen at compile time; a build for any other architecture stops with #error.
const char* clave_de_plataforma() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update platform key for this architecture"
#endif
}

R analizar_manifiesto(const std::string& json) {
  // The views simdjson returns point into the parser's buffer, so every value is copied into a
  // std::string before the parser goes away.
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  simdjson::dom::object raiz;
  if (parser.parse(json).get(doc)) return rechazo("it is not JSON");
  if (doc.get(raiz)) return rechazo("it is not a JSON object");
  Publicacion p;
  auto version = texto(raiz, "version");
  // A version that is absent or null is refused, just like one of the wrong type.
  if (!version || !version.valor()) return rechazo("`version` must be a string");
  const std::string& v_texto = *version.valor();
  auto v = VersionSemantica::analizar(v_texto);
  if (!v) return rechazo("`version` \"" + v_texto + "\" is not a semantic version");
  p.version = *v;
  p.version_texto = v_texto;
  auto notas = texto(raiz, "notes");
  auto fecha = texto(raiz, "pub_date");
  if (!notas || !fecha) return rechazo("`notes` and `pub_date` must be strings");
  p.notas = std::move(notas).valor();
  p.fecha = std::move(fecha).valor();
  simdjson::dom::object plataformas, esta;
  if (raiz["platforms"].get(plataformas)) return rechazo("`platforms` must be an object");
  // A feed without this platform is not malformed, so this reason carries no "malformed" prefix.
  if (plataformas[clave_de_plataforma()].get(esta)) {
    return R::fallo(std::string("the update manifest has no release for ") + clave_de_plataforma());
  }
  auto url = texto(esta, "url");
  auto firma = texto(esta, "signature");
  if (!url || !url.valor() || !firma || !firma.valor()) {
    return rechazo(std::string("`platforms.") + clave_de_plataforma() + "` needs `url` and `signature` strings");
  }
  // The manifest carries the .minisig file as base64, and it is decoded to text here.
  auto texto_firma = decodificar_base64(*firma.valor());
  if (!texto_firma) return rechazo("`signature` is not base64");
  p.url = *url.valor();
  p.firma = *texto_firma;
  return p;
}

}  // namespace armadel::actualizacion
