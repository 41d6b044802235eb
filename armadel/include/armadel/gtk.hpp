#pragma once
// The GTK 4 + WebKitGTK back end: the real window and webview.

#include <memory>
#include <optional>
#include <string>

#include "armadel/aplicacion.hpp"

namespace armadel {

struct OpcionesGtk {
  bool consola_a_stdout = false;  // the page's console messages go to standard output
};

class AplicacionGtk : public Aplicacion {
 public:
  explicit AplicacionGtk(OpcionesGtk opciones = {});
  ~AplicacionGtk() override;

  // Opens the display and prepares the window of the context; the error's
  // description when the application cannot be built.
  base::Resultado<void> construir();
  // Runs the event loop until the window is closed, then ends the run with the
  // loop's exit status.
  [[noreturn]] void ejecutar();

 protected:
  void en_hilo_principal_impl(std::function<void()> f) override;
  void emitir_impl(std::string_view evento, const std::string& carga_json) override;
  void elegir_impl(const DialogoAbrir& d, std::function<void(std::optional<std::string>)> listo) override;
  void elegir_destino_impl(const DialogoGuardar& d, std::function<void(std::optional<std::string>)> listo) override;
  void mostrar_mensaje_impl(const DialogoMensaje& d, std::function<void(int)> listo) override;
  base::Resultado<void> fijar_tema_impl(const std::string& ventana, Tema tema) override;
  std::vector<std::string> ventanas_impl() const override;
  std::optional<EstadoVentana> estado_ventana_impl(const std::string& ventana) const override;
  std::vector<Monitor> monitores_impl() const override;
  std::optional<Posicion> posicion_cursor_impl() const override;
  base::Resultado<void> alternar_maximizado_impl(const std::string& ventana) override;
  base::Resultado<void> alternar_herramientas_impl(const std::string& ventana) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace armadel
