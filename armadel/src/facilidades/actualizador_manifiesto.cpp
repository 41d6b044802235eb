#include "actualizador_manifiesto.hpp"

#include <simdjson.h>

#include "actualizador_firma.hpp"

namespace armadel::actualizacion {

namespace {

Manifiesto rechazo(std::string por_que) {
  Manifiesto m;
  m.error = "the update manifest is malformed: " + std::move(por_que);
  return m;
}

// nullopt when absent or null; `error` set when present with another type.
std::optional<std::string> texto(simdjson::dom::object o, const char* clave, bool& mal) {
  simdjson::dom::element e;
  if (o[clave].get(e) || e.is_null()) return std::nullopt;
  std::string_view s;
  if (e.get(s)) {
    mal = true;
    return std::nullopt;
  }
  return std::string(s);
}

}  // namespace

const char* clave_de_plataforma() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update platform key for this architecture"
#endif
}

Manifiesto analizar_manifiesto(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  simdjson::dom::object raiz;
  if (parser.parse(json).get(doc)) return rechazo("it is not JSON");
  if (doc.get(raiz)) return rechazo("it is not a JSON object");
  bool mal = false;
  Publicacion p;
  auto version = texto(raiz, "version", mal);
  if (mal || !version) return rechazo("`version` must be a string");
  auto v = VersionSemantica::analizar(*version);
  if (!v) return rechazo("`version` \"" + *version + "\" is not a semantic version");
  p.version = *v;
  p.version_texto = *version;
  p.notas = texto(raiz, "notes", mal);
  p.fecha = texto(raiz, "pub_date", mal);
  if (mal) return rechazo("`notes` and `pub_date` must be strings");
  simdjson::dom::object plataformas, esta;
  if (raiz["platforms"].get(plataformas)) return rechazo("`platforms` must be an object");
  if (plataformas[clave_de_plataforma()].get(esta)) {
    Manifiesto m;
    m.error = std::string("the update manifest has no release for ") + clave_de_plataforma();
    return m;
  }
  auto url = texto(esta, "url", mal);
  auto firma = texto(esta, "signature", mal);
  if (mal || !url || !firma) {
    return rechazo(std::string("`platforms.") + clave_de_plataforma() + "` needs `url` and `signature` strings");
  }
  auto texto_firma = decodificar_base64(*firma);
  if (!texto_firma) return rechazo("`signature` is not base64");
  p.url = *url;
  p.firma = *texto_firma;
  Manifiesto m;
  m.publicacion = std::move(p);
  return m;
}

}  // namespace armadel::actualizacion
