#pragma once
// The headless back end: no display. Dialogs are answered from a queue of scripted
// answers, host events and replies are written as JSON lines.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "armadel/aplicacion.hpp"

namespace armadel {

class AplicacionHeadless : public Aplicacion {
 public:
  // Every line of output goes through escribir_linea, one whole line at a time.
  explicit AplicacionHeadless(std::function<void(const std::string&)> escribir_linea);

  // The next dialog answers with this path, or is cancelled when it is nullopt.
  // A dialog with no queued answer is cancelled.
  void encolar_dialogo(std::optional<std::string> respuesta);

  // Runs posted main-thread work until listo() holds; waits while there is none.
  void bombear(const std::function<bool()>& listo);
  // Wakes bombear so that it looks at its condition again (any thread).
  void despertar();

  void escribir_linea(const std::string& linea) { escribir_(linea); }

 protected:
  void en_hilo_principal_impl(std::function<void()> f) override;
  void emitir_impl(std::string_view evento, const std::string& carga_json) override;
  void elegir_impl(const DialogoAbrir& d, std::function<void(std::optional<std::string>)> listo) override;
  void elegir_destino_impl(const DialogoGuardar& d, std::function<void(std::optional<std::string>)> listo) override;
  void mostrar_mensaje_impl(const DialogoMensaje& d, std::function<void(int)> listo) override;
  base::Resultado<void> fijar_tema_impl(const std::string& ventana, Tema tema) override;
  // The windows of the context, as created: their configured size at scale 1,
  // no screen, no place on one, no pointer.
  std::vector<std::string> ventanas_impl() const override;
  std::optional<EstadoVentana> estado_ventana_impl(const std::string& ventana) const override;
  std::vector<Monitor> monitores_impl() const override { return {}; }
  std::optional<Posicion> posicion_cursor_impl() const override { return std::nullopt; }
  base::Resultado<void> alternar_maximizado_impl(const std::string& ventana) override;
  base::Resultado<void> alternar_herramientas_impl(const std::string& ventana) override;

 private:
  const ConfigVentana* config_de(const std::string& ventana) const;

  std::optional<std::string> siguiente_respuesta();

  std::function<void(const std::string&)> escribir_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  std::deque<std::optional<std::string>> respuestas_;
  std::unordered_map<std::string, Tema> temas_;
  std::unordered_map<std::string, bool> maximizadas_;
};

}  // namespace armadel
