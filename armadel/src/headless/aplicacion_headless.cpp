/*
 * Runs the application with no real windows. Work posted for the main thread waits in a queue that
 * bombear drains on the calling thread. Each event is written as one JSON line through the given
 * writer. Dialogs are answered from a queue the caller fills beforehand. Window state comes from
 * the configured windows, overlaid by maximize and theme changes kept in maps. One mutex, m_,
 * guards both queues and both maps.
 */
#include "armadel/headless.hpp"

#include <cstdlib>

#include "base/json.hpp"

namespace armadel {

AplicacionHeadless::AplicacionHeadless(std::function<void(const std::string&)> escribir_linea)
    : escribir_(std::move(escribir_linea)) {}

void AplicacionHeadless::encolar_dialogo(std::optional<std::string> respuesta) {
  std::lock_guard l(m_);
  respuestas_.push_back(std::move(respuesta));
}

// An empty queue gives nullopt, the same as a queued null answer.
std::optional<std::string> AplicacionHeadless::siguiente_respuesta() {
  std::lock_guard l(m_);
  if (respuestas_.empty()) return std::nullopt;
  auto r = std::move(respuestas_.front());
  respuestas_.pop_front();
  return r;
}

// The lock is released around each task and around listo, so either may post more work. The call
// returns only when listo is true and the queue is still empty afterwards; otherwise it sleeps
// until the next post, which despertar can force.
void AplicacionHeadless::bombear(const std::function<bool()>& listo) {
  std::unique_lock l(m_);
  for (;;) {
    while (!cola_.empty()) {
      auto f = std::move(cola_.front());
      cola_.pop_front();
      l.unlock();
      f();
      l.lock();
    }
    l.unlock();
    bool hecho = listo();
    l.lock();
    if (hecho && cola_.empty()) return;
    // It sleeps only on an empty queue, so a task posted while listo ran is drained on the next
    // turn without waiting.
    if (cola_.empty()) cv_.wait(l);
  }
}

void AplicacionHeadless::despertar() {
  // An empty task is enough to wake bombear so that it checks listo again.
  en_hilo_principal_impl([] {});
}

void AplicacionHeadless::en_hilo_principal_impl(std::function<void()> f) {
  {
    std::lock_guard l(m_);
    cola_.push_back(std::move(f));
  }
  cv_.notify_all();
}

// carga_json is inserted raw, so it must already be well-formed JSON; the line looks like
// {"carga":…,"evento":"name"}.
void AplicacionHeadless::emitir_impl(std::string_view evento, const std::string& carga_json) {
  std::string linea;
  base::EscritorJson w(linea);
  w.empezar_objeto();
  w.clave("carga");
  w.crudo(carga_json);
  w.clave("evento");
  w.texto(evento);
  w.terminar_objeto();
  escribir_(linea);
}

void AplicacionHeadless::elegir_impl(const DialogoAbrir&, std::function<void(std::optional<std::string>)> listo) {
  listo(siguiente_respuesta());
}

void AplicacionHeadless::elegir_destino_impl(const DialogoGuardar&,
                                             std::function<void(std::optional<std::string>)> listo) {
  listo(siguiente_respuesta());
}

void AplicacionHeadless::mostrar_mensaje_impl(const DialogoMensaje& d, std::function<void(int)> listo) {
  // With fewer than two buttons the dialog is only a message: it is answered as button 0, and no
  // queued answer is consumed.
  if (d.botones.size() < 2) {
    listo(0);
    return;
  }
  // A question: a queued path-or-text answer presses the first button, null the
  // second. The answer is given outside the lock: it may post work of its own.
  int boton = -1;
  {
    std::lock_guard l(m_);
    if (!respuestas_.empty()) {
      // A queued text gives 0 and a queued null gives 1; an empty queue gives -1 and consumes
      // nothing.
      boton = respuestas_.front().has_value() ? 0 : 1;
      respuestas_.pop_front();
    }
  }
  listo(boton);
}

base::Resultado<void> AplicacionHeadless::fijar_tema_impl(const std::string& ventana, Tema tema) {
  std::lock_guard l(m_);
  temas_[ventana] = tema;
  return {};
}

const ConfigVentana* AplicacionHeadless::config_de(const std::string& ventana) const {
  for (const auto& v : contexto().config.ventanas) {
    if (v.label == ventana) return &v;
  }
  return nullptr;
}

std::vector<std::string> AplicacionHeadless::ventanas_impl() const {
  std::vector<std::string> out;
  for (const auto& v : contexto().config.ventanas) out.push_back(v.label);
  return out;
}

std::optional<EstadoVentana> AplicacionHeadless::estado_ventana_impl(const std::string& ventana) const {
  const ConfigVentana* cv = config_de(ventana);
  if (!cv) return std::nullopt;
  EstadoVentana e;
  e.titulo = cv->title;
  e.interior = Tamano{static_cast<uint32_t>(cv->width), static_cast<uint32_t>(cv->height)};
  e.exterior = e.interior;
  e.vista = e.interior;
  e.visible = cv->visible;
  e.enfocada = cv->focus;
  e.pantalla_completa = cv->fullscreen;
  e.decorada = cv->decorations;
  e.redimensionable = cv->resizable;
  e.maximizable = cv->maximizable;
  e.minimizable = cv->minimizable;
  e.cerrable = cv->closable;
  e.siempre_encima = cv->always_on_top;
  std::lock_guard l(const_cast<std::mutex&>(m_));
  auto m = maximizadas_.find(ventana);
  // A toggle or theme set at run time overrides the configured value; otherwise the theme counts
  // as dark only when the configured text is "dark".
  e.maximizada = m != maximizadas_.end() ? m->second : cv->maximized;
  auto t = temas_.find(ventana);
  e.oscura = t != temas_.end() ? t->second == Tema::oscuro : cv->theme == "dark";
  return e;
}

base::Resultado<void> AplicacionHeadless::alternar_maximizado_impl(const std::string& ventana) {
  // The state is read before taking m_ because estado_ventana_impl locks m_ itself, and std::mutex
  // cannot be locked twice by one thread. It includes earlier toggles, so each call flips the
  // current value.
  auto e = estado_ventana_impl(ventana);
  if (!e) return base::Resultado<void>::fallo(ventana_no_encontrada(ventana));
  std::lock_guard l(m_);
  maximizadas_[ventana] = !e->maximizada;
  return {};
}

base::Resultado<void> AplicacionHeadless::alternar_herramientas_impl(const std::string& ventana) {
  // Headless there is nothing to toggle; the call only checks that the window exists.
  if (!config_de(ventana)) return base::Resultado<void>::fallo(ventana_no_encontrada(ventana));
  return {};
}

}  // namespace armadel
