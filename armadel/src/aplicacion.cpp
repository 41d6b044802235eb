/*
 * Routes calls from pages to their handlers and holds the application's start-up state. recibir
 * sends names with the plugin: prefix to atender_facilidad, which checks the context's permission
 * table, splits the rest at '|' into area and command, and offers the call to each registered
 * facility that lists that area. Any other name reaches the host's command handler, and only when
 * the call came from local content. Refusals and unknown names are answered here. Dialogs are
 * moved to the main thread, the runtime is built once on first use, and a file drop is told to the
 * page before the host's handler sees it.
 */
#include "armadel/aplicacion.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>

#include "armadel/facilidades.hpp"
#include "armadel/fin.hpp"
#include "base/argumentos.hpp"
#include "base/error_os.hpp"
#include "base/json.hpp"
#include "base/texto.hpp"

namespace armadel {

namespace {

// Names that start with this prefix are facility calls. atender_facilidad skips its length to
// reach the "area|command" part.
constexpr std::string_view PREFIJO_FACILIDAD = "plugin:";

std::string no_encontrada(std::string_view nombre) { return "Command " + std::string(nombre) + " not found"; }

std::string no_permitida(std::string_view clave) { return "Command " + std::string(clave) + " not allowed by ACL"; }

}  // namespace

std::string ventana_no_encontrada(std::string_view label) { return "window not found: " + std::string(label); }

Aplicacion::Aplicacion() {
  // 16 bytes from the system's random source; without them the start-up stops.
  uint8_t bytes[16];
  std::size_t tenidos = 0;
  // getrandom may return fewer bytes than asked for. Each pass adds n to tenidos and asks only for
  // the rest. An interrupted call (EINTR) is retried, and any other error throws.
  while (tenidos < sizeof bytes) {
    ssize_t n = getrandom(bytes + tenidos, sizeof bytes - tenidos, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source: " + base::texto_error_os(errno));
    }
    tenidos += static_cast<std::size_t>(n);
  }
  clave_ = base::en_hex(bytes);
  // Facilities are tried in the order they are registered, so events comes before queries for any
  // area both list.
  registrar_facilidad(std::make_unique<FacilidadEventos>());
  registrar_facilidad(facilidad_consultas());
}

Aplicacion::~Aplicacion() = default;

Runtime& Aplicacion::runtime() {
  // call_once lets the first caller, from any thread, build the runtime while every other caller
  // waits. The worker pools start only when first needed.
  std::call_once(runtime_creado_, [this] { runtime_ = std::make_unique<Runtime>(); });
  return *runtime_;
}

void Aplicacion::registrar_facilidad(std::unique_ptr<Facilidad> f) { facilidades_.push_back(std::move(f)); }

void Aplicacion::emitir(std::string_view evento, std::string carga_json) { emitir_impl(evento, carga_json); }

void Aplicacion::elegir(DialogoAbrir d, std::function<void(std::optional<std::string>)> listo) {
  // The dialog and the callback are moved into the task, so they live on until the main thread
  // runs elegir_impl.
  en_hilo_principal([this, d = std::move(d), listo = std::move(listo)] { elegir_impl(d, listo); });
}

void Aplicacion::elegir_destino(DialogoGuardar d, std::function<void(std::optional<std::string>)> listo) {
  en_hilo_principal([this, d = std::move(d), listo = std::move(listo)] { elegir_destino_impl(d, listo); });
}

void Aplicacion::mostrar_mensaje(DialogoMensaje d, std::function<void(int)> listo) {
  en_hilo_principal([this, d = std::move(d), listo = std::move(listo)] { mostrar_mensaje_impl(d, listo); });
}

void Aplicacion::salir(int codigo) {
  antes_de_terminar();
  fin::terminar(codigo);
}

void Aplicacion::recibir(Llamada llamada) {
  // Facility calls are checked against the permission table whatever their origin. Only the host's
  // own commands are limited to local content.
  if (llamada.nombre.starts_with(PREFIJO_FACILIDAD)) {
    atender_facilidad(llamada);
    return;
  }
  if (llamada.origen != Origen::local) {
    // Content of another origin reaches none of the application's commands.
    llamada.responder(Respuesta::fallo(LLAMADA_DESCARTADA));
    return;
  }
  // The handler takes the call (its arguments can be hundreds of megabytes) and
  // says whether it knew the name; the name and the reply stay here for a refusal.
  auto respondedor = llamada.respondedor;
  // The name is copied before the move below. After that move llamada is moved-from, and its name
  // could not be used in the error text.
  std::string nombre = llamada.nombre;
  // If no handler is set, or the handler returns false, the caller gets "Command X not found". If
  // it returns true, replying becomes the handler's job.
  if (!ordenes_ || !ordenes_(*this, std::move(llamada))) {
    respondedor->responder(Respuesta::fallo(no_encontrada(nombre)));
  }
}

void Aplicacion::atender_facilidad(const Llamada& llamada) {
  const std::string& clave = llamada.nombre;
  auto origen = llamada.origen == Origen::local ? ContextoEjecucion::local : ContextoEjecucion::remoto;
  // Without a context every facility call is refused. Otherwise the table must cover this key for
  // this window label and origin.
  if (!contexto_ || !contexto_->permisos.cubre(clave, llamada.ventana, origen)) {
    llamada.responder(Respuesta::fallo(no_permitida(clave)));
    return;
  }
  // Example: "plugin:event|emit" leaves "event|emit", which splits into area "event" and command
  // "emit". A key with no '|' is answered as not found.
  std::string_view resto = std::string_view(clave).substr(PREFIJO_FACILIDAD.size());
  auto barra = resto.find('|');
  if (barra == std::string_view::npos) {
    llamada.responder(Respuesta::fallo(no_encontrada(clave)));
    return;
  }
  std::string_view area = resto.substr(0, barra);
  std::string_view comando = resto.substr(barra + 1);
  // A facility that lists the area but returns false lets the next one try. Exceptions become the
  // reply: ErrorArgumento gives its own message, any other gives what().
  for (auto& f : facilidades_) {
    auto areas = f->areas();
    if (std::find(areas.begin(), areas.end(), area) == areas.end()) continue;
    try {
      if (f->atender(*this, llamada, area, comando)) return;
    } catch (const base::ErrorArgumento& e) {
      llamada.responder(Respuesta::fallo(e.mensaje));
      return;
    } catch (const std::exception& e) {
      llamada.responder(Respuesta::fallo(e.what()));
      return;
    }
  }
  llamada.responder(Respuesta::fallo(no_encontrada(clave)));
}

void Aplicacion::entregar_evento_ventana(const std::string& ventana, const EventoVentana& e) {
  // A drop is a drop of files: one that carries none is no drop at all.
  if (e.tipo == EventoVentana::Tipo::soltar && e.rutas.empty()) return;
  if (e.tipo == EventoVentana::Tipo::soltar) {
    // The page hears of the drop first; the host's handler runs right after, in the same pass.
    std::string carga;
    // The payload has the shape {"paths":[...],"position":{"x":..,"y":..}}.
    base::EscritorJson w(carga);
    w.empezar_objeto();
    w.clave("paths");
    w.empezar_lista();
    for (const auto& r : e.rutas) w.texto(r);
    w.terminar_lista();
    w.clave("position");
    w.empezar_objeto();
    w.clave("x");
    w.numero(e.x);
    w.clave("y");
    w.numero(e.y);
    w.terminar_objeto();
    w.terminar_objeto();
    emitir("armadel://drag-drop", carga);
  }
  // Runs for every kind of event, including a drop that was just emitted to the page.
  if (eventos_ventana_) eventos_ventana_(*this, ventana, e);
}

void Aplicacion::olvidar_oyentes() {
  std::lock_guard l(oyentes_m_);
  oyentes_.clear();
}

bool Aplicacion::hay_oyentes(std::string_view evento) const {
  std::lock_guard l(oyentes_m_);
  auto it = oyentes_.find(std::string(evento));
  // An entry that exists but holds an empty list counts as having no listeners.
  return it != oyentes_.end() && !it->second.empty();
}

}  // namespace armadel
