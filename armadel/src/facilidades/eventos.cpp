// The core event area: the page registers and drops listeners, and may emit.

#include "armadel/facilidades.hpp"

#include <simdjson.h>

#include <algorithm>

#include "../json_interno.hpp"

namespace armadel {

namespace {

std::optional<std::string> texto(simdjson::dom::element obj, const char* clave) {
  auto v = obj[clave];
  if (v.error()) return std::nullopt;
  std::string_view s;
  if (v.get(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace

std::vector<std::string> FacilidadEventos::areas() const { return {"event"}; }

bool FacilidadEventos::atender(Aplicacion& app, const Llamada& llamada, std::string_view,
                               std::string_view comando) {
  simdjson::dom::parser parser;
  simdjson::dom::element args;
  if (parser.parse(llamada.args_json).get(args) || !args.is_object()) {
    llamada.responder(Respuesta::fallo("invalid args for command " + llamada.nombre));
    return true;
  }
  auto evento = texto(args, "event");
  if (comando == "listen") {
    if (!evento) {
      llamada.responder(Respuesta::fallo("invalid args `event` for command `listen`: missing"));
      return true;
    }
    std::lock_guard l(app.oyentes_m_);
    uint64_t id = app.siguiente_oyente_++;
    app.oyentes_[*evento].push_back(id);
    llamada.responder(Respuesta::ok(std::to_string(id)));
    return true;
  }
  if (comando == "unlisten") {
    uint64_t id = 0;
    auto v = args["eventId"];
    if (!evento || v.error() || v.get(id)) {
      llamada.responder(Respuesta::fallo("invalid args for command `unlisten`"));
      return true;
    }
    std::lock_guard l(app.oyentes_m_);
    auto it = app.oyentes_.find(*evento);
    if (it != app.oyentes_.end()) std::erase(it->second, id);
    llamada.responder(Respuesta::nulo());
    return true;
  }
  if (comando == "emit" || comando == "emit_to") {
    if (!evento) {
      llamada.responder(Respuesta::fallo("invalid args `event` for command `" + std::string(comando) +
                                         "`: missing"));
      return true;
    }
    std::string carga = "null";
    auto p = args["payload"];
    if (!p.error()) carga = simdjson::minify(p.value_unsafe());
    app.emitir(*evento, std::move(carga));
    llamada.responder(Respuesta::nulo());
    return true;
  }
  return false;
}

}  // namespace armadel
