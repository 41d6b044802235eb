#pragma once
// The application handle: what the host and its commands may ask of the framework.
// Public methods are the same for every back end; each back end fills the
// protected *_impl hooks (gtk: the real window; headless: scripted answers).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "armadel/contexto.hpp"
#include "armadel/llamada.hpp"
#include "armadel/runtime.hpp"
#include "base/resultado.hpp"

namespace armadel {

struct GrupoFiltro {
  std::string nombre;
  std::vector<std::string> extensiones;  // without the dot, lower case
};

struct DialogoAbrir {
  std::string titulo;
  std::vector<GrupoFiltro> filtros;
  bool carpeta = false;  // pick a folder instead of a file
};

struct DialogoGuardar {
  std::string titulo;
  std::string nombre_sugerido;
};

enum class TipoMensaje { info, aviso, error };

struct DialogoMensaje {
  std::string titulo;
  std::string texto;
  TipoMensaje tipo = TipoMensaje::info;
  std::vector<std::string> botones;  // empty: one "OK" button
};

enum class Tema { claro, oscuro, sistema };

struct EventoVentana {
  enum class Tipo { soltar, arrastre_entra, arrastre_sobre, arrastre_sale, otro };
  Tipo tipo = Tipo::otro;
  std::vector<std::string> rutas;
  double x = 0, y = 0;
};

// Window and screen measures are physical pixels.
struct Tamano {
  uint32_t ancho = 0, alto = 0;
};

struct Posicion {
  int32_t x = 0, y = 0;
};

struct Monitor {
  std::string nombre;
  Posicion posicion;
  Tamano tamano;
  double escala = 1;
};

// What the page may ask about a window; a snapshot taken on the main thread.
struct EstadoVentana {
  std::string titulo;
  Tamano interior, exterior;  // the content area; the whole window with its frame
  // nullopt where the platform does not tell a window where it is.
  std::optional<Posicion> posicion_interior, posicion_exterior;
  double escala = 1;
  bool oscura = false;
  bool maximizada = false, minimizada = false, pantalla_completa = false, enfocada = false, visible = false;
  bool decorada = true, redimensionable = true, maximizable = true, minimizable = true, cerrable = true;
  bool habilitada = true, enfocable = true, siempre_encima = false, contenido_protegido = false;
  Posicion posicion_vista;  // the webview within the window
  Tamano vista;
  std::optional<Monitor> monitor;
};

class Aplicacion;

// A facility of the framework: answers the commands "plugin:<area>|<command>".
class Facilidad {
 public:
  virtual ~Facilidad() = default;
  virtual std::vector<std::string> areas() const = 0;
  // Handles one command of one of its areas; false when it has no such command.
  virtual bool atender(Aplicacion& app, const Llamada& llamada, std::string_view area, std::string_view comando) = 0;
};

// "window not found: {label}": how a window operation refuses a label that names no window.
std::string ventana_no_encontrada(std::string_view label);

using ManejadorOrdenes = std::function<bool(Aplicacion&, Llamada)>;
using ManejadorEventosVentana = std::function<void(Aplicacion&, const std::string& ventana, const EventoVentana&)>;

class Aplicacion {
 public:
  virtual ~Aplicacion();
  Aplicacion(const Aplicacion&) = delete;
  Aplicacion& operator=(const Aplicacion&) = delete;

  // Assembly, before the event loop runs.
  void registrar_facilidad(std::unique_ptr<Facilidad> f);
  template <class T>
  void gestionar(std::shared_ptr<T> estado) {
    estados_[std::type_index(typeid(T))] = std::move(estado);
  }
  void al_recibir_orden(ManejadorOrdenes m) { ordenes_ = std::move(m); }
  void al_evento_ventana(ManejadorEventosVentana m) { eventos_ventana_ = std::move(m); }
  void fijar_contexto(std::shared_ptr<const Contexto> ctx) { contexto_ = std::move(ctx); }

  // Managed state registered with gestionar; throws when absent.
  template <class T>
  T& estado() const {
    auto it = estados_.find(std::type_index(typeid(T)));
    if (it == estados_.end()) throw std::logic_error("estado no gestionado");
    return *static_cast<T*>(it->second.get());
  }

  const Contexto& contexto() const { return *contexto_; }
  // The per-run key, hex-encoded: every call from the page must carry it.
  const std::string& clave_de_ejecucion() const { return clave_; }
  Runtime& runtime();

  // Any thread: sends a host event to every listener of the page.
  void emitir(std::string_view evento, std::string carga_json);
  // Any thread: runs f on the main thread, in order of posting.
  void en_hilo_principal(std::function<void()> f) { en_hilo_principal_impl(std::move(f)); }

  // Dialogs, from any thread: shown from the main loop, and `listo` runs there
  // with the answer (nothing when cancelled), so no thread waits for the user.
  void elegir(DialogoAbrir d, std::function<void(std::optional<std::string>)> listo);
  void elegir_destino(DialogoGuardar d, std::function<void(std::optional<std::string>)> listo);
  // A message box; `listo` gets the index of the button pressed, -1 when closed.
  void mostrar_mensaje(DialogoMensaje d, std::function<void(int)> listo);

  // Main thread: the window's appearance; fails with the error text when the window refuses.
  base::Resultado<void> fijar_tema(const std::string& ventana, Tema tema) { return fijar_tema_impl(ventana, tema); }

  // Main thread: the windows and screens the page may ask about.
  std::vector<std::string> ventanas() const { return ventanas_impl(); }
  // nullopt when there is no window of that label.
  std::optional<EstadoVentana> estado_ventana(const std::string& ventana) const { return estado_ventana_impl(ventana); }
  // The first one is the primary monitor.
  std::vector<Monitor> monitores() const { return monitores_impl(); }
  // nullopt where the platform does not tell where the pointer is.
  std::optional<Posicion> posicion_cursor() const { return posicion_cursor_impl(); }
  // Main thread: the title bar's maximize toggle, and the webview's developer
  // tools; fail with the error text when the window refuses.
  base::Resultado<void> alternar_maximizado(const std::string& ventana) { return alternar_maximizado_impl(ventana); }
  base::Resultado<void> alternar_herramientas(const std::string& ventana) {
    return alternar_herramientas_impl(ventana);
  }

  // The update feed and its key: the context's, unless a back end for tests
  // says otherwise.
  ConfigActualizador ajustes_actualizador() const { return ajustes_actualizador_impl(); }

  // Process control.
  [[noreturn]] void salir(int codigo);
  [[noreturn]] void relanzar();

  // The channel: a call that passed the back end's key check, on the main thread.
  void recibir(Llamada llamada);
  // A window event from the back end, on the main thread.
  void entregar_evento_ventana(const std::string& ventana, const EventoVentana& e);

  // Page listeners registered through plugin:event|listen.
  bool hay_oyentes(std::string_view evento) const;

 protected:
  Aplicacion();

  virtual void en_hilo_principal_impl(std::function<void()> f) = 0;
  virtual void emitir_impl(std::string_view evento, const std::string& carga_json) = 0;
  virtual void elegir_impl(const DialogoAbrir& d, std::function<void(std::optional<std::string>)> listo) = 0;
  virtual void elegir_destino_impl(const DialogoGuardar& d, std::function<void(std::optional<std::string>)> listo) = 0;
  virtual void mostrar_mensaje_impl(const DialogoMensaje& d, std::function<void(int)> listo) = 0;
  virtual base::Resultado<void> fijar_tema_impl(const std::string& ventana, Tema tema) = 0;
  virtual std::vector<std::string> ventanas_impl() const = 0;
  virtual std::optional<EstadoVentana> estado_ventana_impl(const std::string& ventana) const = 0;
  virtual std::vector<Monitor> monitores_impl() const = 0;
  virtual std::optional<Posicion> posicion_cursor_impl() const = 0;
  virtual base::Resultado<void> alternar_maximizado_impl(const std::string& ventana) = 0;
  virtual base::Resultado<void> alternar_herramientas_impl(const std::string& ventana) = 0;
  virtual ConfigActualizador ajustes_actualizador_impl() const { return contexto().config.actualizador; }
  virtual void antes_de_terminar() {}
  // A new document was loaded: the listeners of the one before are gone.
  void olvidar_oyentes();

 private:
  friend class FacilidadEventos;
  void atender_facilidad(const Llamada& llamada);

  std::string clave_;
  std::shared_ptr<const Contexto> contexto_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> estados_;
  std::vector<std::unique_ptr<Facilidad>> facilidades_;
  ManejadorOrdenes ordenes_;
  ManejadorEventosVentana eventos_ventana_;
  std::unique_ptr<Runtime> runtime_;
  std::once_flag runtime_creado_;
  mutable std::mutex oyentes_m_;
  std::unordered_map<std::string, std::vector<uint64_t>> oyentes_;
  uint64_t siguiente_oyente_ = 1;
};

}  // namespace armadel
