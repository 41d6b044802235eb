// The core event area: the page registers and drops listeners, and may emit.

#include "armadel/facilidades.hpp"

#include <algorithm>

#include "base/argumentos.hpp"

namespace armadel {

namespace {

// The reason handed to fallar for the "event" argument when the name fails nombre_valido.
constexpr std::string_view NOMBRE_INVALIDO =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Only ASCII letters, digits and - / : _ pass, and an empty name fails. For example, "app:ready"
// passes, while "app ready" fails at the space.
bool nombre_valido(std::string_view evento) {
  if (evento.empty()) return false;
  return std::all_of(evento.begin(), evento.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

// Every command of this area reads and checks the event name, unlisten included.
std::string evento_de(base::Argumentos& args) {
  std::string evento = args.texto("event");
  if (!nombre_valido(evento)) args.fallar("event", NOMBRE_INVALIDO);
  return evento;
}

// The payload stays as JSON text, and a missing payload becomes "null".
std::string carga_de(base::Argumentos& args) { return args.json_opcional("payload").value_or("null"); }

// The label an emit_to names: a plain label, or {kind, label}; nullopt means any.
std::optional<std::string> destino_de(base::Argumentos& args) { return args.texto_o_miembro("target", "label"); }

}  // namespace

std::vector<std::string> FacilidadEventos::areas() const { return {"event"}; }

// Listeners are kept per event name as lists of ids in app.oyentes_, guarded by oyentes_m_.
bool FacilidadEventos::atender(Aplicacion& app, const Llamada& llamada, std::string_view, std::string_view comando) {
  if (comando != "listen" && comando != "unlisten" && comando != "emit" && comando != "emit_to") return false;
  base::Argumentos args(comando, llamada.argumentos());
  std::string evento = evento_de(args);
  if (comando == "listen") {
    std::lock_guard l(app.oyentes_m_);
    // One shared counter serves all events, so each listen gets a fresh id. The id is replied as
    // decimal text.
    uint64_t id = app.siguiente_oyente_++;
    app.oyentes_[evento].push_back(id);
    llamada.responder(Respuesta::ok(std::to_string(id)));
    return true;
  }
  if (comando == "unlisten") {
    // Removes every occurrence of the id from that event's list. An unknown event or id is no
    // error: the reply is still null.
    uint32_t id = args.entero_u32("eventId");
    std::lock_guard l(app.oyentes_m_);
    auto it = app.oyentes_.find(evento);
    if (it != app.oyentes_.end()) std::erase(it->second, id);
    llamada.responder(Respuesta::nulo());
    return true;
  }
  std::string carga = carga_de(args);
  // A target that names no configured window is answered null and nothing is emitted. Without a
  // target, or with a target that names a configured window, the event goes through the same
  // app.emitir call as emit.
  if (comando == "emit_to") {
    auto destino = destino_de(args);
    const auto& ventanas = app.contexto().config.ventanas;
    bool existe = std::any_of(ventanas.begin(), ventanas.end(),
                              [&](const ConfigVentana& v) { return destino && v.label == *destino; });
    if (destino && !existe) {
      llamada.responder(Respuesta::nulo());
      return true;
    }
  }
  app.emitir(evento, std::move(carga));
  llamada.responder(Respuesta::nulo());
  return true;
}

}  // namespace armadel
