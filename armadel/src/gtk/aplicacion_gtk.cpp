// The real window: GTK 4, one WebKitGTK web view, the app scheme, the command
// channel, host events, the file drop, native dialogs and the theme.

#include "armadel/gtk.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <deque>
#include <mutex>

#include "apariencia.hpp"
#include "armadel/fin.hpp"
#include "armadel/glib.hpp"
#include "canal_extension.hpp"
#include "canal_ipc.hpp"
#include "frontera.hpp"
#include "icono_ventana.hpp"
#include "pantalla_x11.hpp"
#include "soltar.hpp"

namespace armadel {

namespace {

// The scheme the page sends commands through. crear_ventana registers it as secure and
// CORS-enabled so the app's own origin can post to it.
constexpr const char* ESQUEMA_IPC = "ipc";
// Placeholder in the frame script. crear_ventana replaces each occurrence with the run key before
// the script is injected.
constexpr const char* SUSTITUTO_CLAVE = "__ARMADEL_CLAVE_DE_EJECUCION__";

// Builds a complete WebKit response from a status, a MIME type, extra headers and a body, then
// finishes the request with it. Content-Type is set both on the response and among its HTTP
// headers.
void responder_recurso(WebKitURISchemeRequest* req, int estado, const std::string& mime,
                       const std::vector<Cabecera>& cabeceras, std::string cuerpo) {
  // The bytes take the body over: it is freed once the stream is done with it.
  auto* guardado = new std::string(std::move(cuerpo));
  // The free function deletes the heap string when the last reference to the bytes is dropped.
  // This keeps the body alive after this function returns, while WebKit still reads the stream.
  glib::Bytes bytes(g_bytes_new_with_free_func(
      guardado->data(), guardado->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, guardado));
  glib::Objeto<GInputStream> flujo(g_memory_input_stream_new_from_bytes(bytes.get()));
  glib::Objeto<WebKitURISchemeResponse> resp(
      webkit_uri_scheme_response_new(flujo.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(resp.get(), static_cast<guint>(estado), nullptr);
  webkit_uri_scheme_response_set_content_type(resp.get(), mime.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", mime.c_str());
  for (const auto& c : cabeceras) soup_message_headers_append(h, c.nombre.c_str(), c.valor.c_str());
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(resp.get(), h);
  webkit_uri_scheme_request_finish_with_response(req, resp.get());
}

// A file with no local path (g_file_get_path returns null) gives an empty string.
std::string ruta_de_gfile(GFile* f) {
  glib::Texto p(g_file_get_path(f));
  return p ? p.get() : "";
}

// Each group becomes one named filter that matches its suffixes. The chooser adds its own
// reference, so f releases this one at the end of each pass.
void anadir_filtros(GtkFileChooser* fc, const std::vector<GrupoFiltro>& filtros) {
  for (const auto& g : filtros) {
    glib::Objeto<GtkFileFilter> f(gtk_file_filter_new());
    gtk_file_filter_set_name(f.get(), g.nombre.c_str());
    for (const auto& e : g.extensiones) gtk_file_filter_add_suffix(f.get(), e.c_str());
    gtk_file_chooser_add_filter(fc, f.get());
  }
}

}  // namespace

// State of the single window. It also holds the queue that carries work from other threads to the
// main loop.
struct AplicacionGtk::Impl {
  AplicacionGtk* app = nullptr;
  OpcionesGtk opciones;
  glib::Objeto<GtkApplication> gtk_app;
  // GTK owns the window and the window its view; work the loop runs after the
  // window is closed (posted events, replies) finds them null.
  glib::Ajeno<GtkWindow> ventana;
  glib::Ajeno<WebKitWebView> vista;
  std::string label;
  AparienciaGtk apariencia;
  // herramientas_abiertas tracks whether the inspector is shown. herramientas_vigiladas ensures
  // its "closed" handler is connected only once.
  bool herramientas_abiertas = false;
  bool herramientas_vigiladas = false;

  // Work posted from any thread runs on the main loop in the order it was posted.
  std::mutex m;
  std::deque<std::function<void()>> cola;
  bool drenaje_pendiente = false;

  // Only a post that finds no drain pending schedules one, and later posts just join the queue.
  // For example, three posts made before the loop runs cause one invoke, and all three run in one
  // batch, in order.
  void publicar(std::function<void()> f) {
    bool programar;
    {
      std::lock_guard l(m);
      cola.push_back(std::move(f));
      programar = !drenaje_pendiente;
      drenaje_pendiente = true;
    }
    if (programar) {
      // With a null context this targets the default main context. It runs at once if the caller
      // already owns that context; otherwise it is queued there.
      g_main_context_invoke(
          nullptr,
          [](gpointer p) -> gboolean {
            static_cast<Impl*>(p)->drenar();
            return G_SOURCE_REMOVE;
          },
          this);
    }
  }

  // The queue is swapped out under the lock and the batch runs outside it, so a task may post more
  // work. Such a post finds drenaje_pendiente false and schedules a new drain.
  void drenar() {
    std::deque<std::function<void()>> lote;
    {
      std::lock_guard l(m);
      lote.swap(cola);
      drenaje_pendiente = false;
    }
    for (auto& f : lote) f();
  }

  // Serves one request on the app scheme. An exception from servir_recurso becomes a failed
  // result, so it never unwinds through WebKit's C callback. A failure finishes the request with a
  // not-found error carrying the message.
  static void al_pedir_recurso(WebKitURISchemeRequest* req, gpointer datos) {
    auto* self = static_cast<Impl*>(datos);
    auto r = [&] {
      try {
        return servir_recurso(self->app->contexto(), webkit_uri_scheme_request_get_path(req));
      } catch (const std::exception& e) {
        return base::Resultado<RespuestaRecurso>::fallo(e.what());
      }
    }();
    if (!r) {
      glib::Error err(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, r.error().c_str()));
      webkit_uri_scheme_request_finish_error(req, err.get());
      return;
    }
    auto& recurso = r.valor();
    responder_recurso(req, recurso.estado, recurso.tipo_mime, recurso.cabeceras, std::move(recurso.cuerpo));
  }

  // Command requests are handed to canal_ipc. Each reply it sends carries CORS headers naming the
  // app's origin and is never cached. The json flag chooses the content type.
  static void al_llamar(WebKitURISchemeRequest* req, gpointer datos) {
    auto* self = static_cast<Impl*>(datos);
    canal_ipc::atender(*self->app, req, [self](WebKitURISchemeRequest* r, int estado, std::string cuerpo, bool json) {
      std::vector<Cabecera> cab = {{"Access-Control-Allow-Origin", self->app->contexto().config.origen()},
                                   {"Access-Control-Allow-Headers", "content-type, x-armadel-clave"},
                                   {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                                   {"Cache-Control", "no-store"}};
      responder_recurso(r, estado, json ? "application/json" : "text/plain; charset=utf-8", cab, std::move(cuerpo));
    });
  }

  // Messages the web process sends through the extension channel. The returned gboolean tells
  // WebKit whether the message was taken.
  static gboolean al_mensaje_de_pagina(WebKitWebView* vista, WebKitUserMessage* mensaje, gpointer datos) {
    return canal_extension::atender(*static_cast<Impl*>(datos)->app, vista, mensaje);
  }

  static gboolean al_soltar(GtkDropTarget*, const GValue* valor, double x, double y, gpointer datos) {
    auto* self = static_cast<Impl*>(datos);
    if (!G_VALUE_HOLDS(valor, GDK_TYPE_FILE_LIST)) return FALSE;
    EventoVentana e;
    e.tipo = EventoVentana::Tipo::soltar;
    e.x = x;
    e.y = y;
    e.rutas = soltar::rutas_locales(static_cast<GdkFileList*>(g_value_get_boxed(valor)));
    // A drop of no file (a web link, a text) is refused: nothing is granted or announced.
    if (e.rutas.empty()) return FALSE;
    self->app->entregar_evento_ventana(self->label, e);
    return TRUE;
  }

  // Returning COPY accepts the drag as a copy. The page is told the point where the drag entered.
  static GdkDragAction al_entrar(GtkDropTarget*, double x, double y, gpointer datos) {
    auto* self = static_cast<Impl*>(datos);
    EventoVentana e;
    e.tipo = EventoVentana::Tipo::arrastre_entra;
    e.x = x;
    e.y = y;
    self->app->entregar_evento_ventana(self->label, e);
    return GDK_ACTION_COPY;
  }

  // A drag that leaves carries no position: only the event type is set.
  static void al_salir(GtkDropTarget*, gpointer datos) {
    auto* self = static_cast<Impl*>(datos);
    EventoVentana e;
    e.tipo = EventoVentana::Tipo::arrastre_sale;
    self->app->entregar_evento_ventana(self->label, e);
  }

  // Runs on "activate" and builds only the first configured window. The order is: a web context
  // with both schemes, the injected scripts, the view, the window, the optional drop target, then
  // the first load.
  void crear_ventana() {
    const Contexto& ctx = app->contexto();
    const ConfigVentana& cv = ctx.config.ventanas.at(0);
    label = cv.label;

    glib::Objeto<WebKitWebContext> contexto_web(webkit_web_context_new());
    WebKitSecurityManager* seg = webkit_web_context_get_security_manager(contexto_web.get());
    const char* esquema_app = ctx.config.esquema.c_str();
    webkit_security_manager_register_uri_scheme_as_secure(seg, esquema_app);
    webkit_security_manager_register_uri_scheme_as_secure(seg, ESQUEMA_IPC);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seg, ESQUEMA_IPC);
    webkit_web_context_register_uri_scheme(contexto_web.get(), esquema_app, al_pedir_recurso, this, nullptr);
    webkit_web_context_register_uri_scheme(contexto_web.get(), ESQUEMA_IPC, al_llamar, this, nullptr);
    canal_extension::preparar_contexto(contexto_web.get(), ctx.config.origen());

    // Scripts are injected only into the top frame, and only for pages whose address matches the
    // app origin followed by any path.
    std::string pagina_de_la_app = ctx.config.origen() + "/*";
    const char* permitidas_app[] = {pagina_de_la_app.c_str(), nullptr};
    glib::Objeto<WebKitUserContentManager> contenido(webkit_user_content_manager_new());
    std::string marco = ctx.scripts.marco;
    // Each search starts again from the beginning. The loop ends once no placeholder remains in
    // the frame script.
    for (auto p = marco.find(SUSTITUTO_CLAVE); p != std::string::npos; p = marco.find(SUSTITUTO_CLAVE)) {
      marco.replace(p, std::string_view(SUSTITUTO_CLAVE).size(), app->clave_de_ejecucion());
    }
    // Empty scripts are skipped. The frame script is added first, so it runs before the others at
    // document start.
    for (const std::string* s : std::initializer_list<const std::string*>{
             &marco, &ctx.scripts.dialogo, &ctx.scripts.proceso, &ctx.scripts.actualizador}) {
      if (s->empty()) continue;
      // The content manager keeps its own reference to the script, so this one is released at the
      // end of each pass.
      base::Propio<WebKitUserScript, webkit_user_script_unref> us(
          webkit_user_script_new(s->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permitidas_app, nullptr));
      webkit_user_content_manager_add_script(contenido.get(), us.get());
    }

    glib::Objeto<WebKitSettings> ajustes(webkit_settings_new());
    webkit_settings_set_enable_write_console_messages_to_stdout(ajustes.get(), opciones.consola_a_stdout);
    vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_web.get(),
                                         "user-content-manager", contenido.get(), "settings", ajustes.get(), nullptr));
    std::string url = ctx.config.origen() + "/" + cv.url;
    // frontera::vigilar receives the app origin, the start URL and a callback that clears the
    // page's registered listeners.
    frontera::vigilar(vista, ctx.config.origen(), url, [this] { app->olvidar_oyentes(); });
    g_signal_connect(vista, "user-message-received", G_CALLBACK(al_mensaje_de_pagina), this);

    ventana = GTK_WINDOW(gtk_application_window_new(gtk_app.get()));
    gtk_window_set_title(ventana, cv.title.c_str());
    mostrar_icono(gtk_app.get(), ventana, ctx.config.identificador);
    gtk_window_set_default_size(ventana, static_cast<int>(cv.width), static_cast<int>(cv.height));
    // A minimum size is applied only when both the minimum width and height are configured.
    if (cv.min_width && cv.min_height) {
      gtk_widget_set_size_request(GTK_WIDGET(ventana.get()), static_cast<int>(*cv.min_width),
                                  static_cast<int>(*cv.min_height));
    }
    gtk_window_set_resizable(ventana, cv.resizable);
    gtk_window_set_decorated(ventana, cv.decorations);
    gtk_window_set_deletable(ventana, cv.closable);
    if (cv.maximized) gtk_window_maximize(ventana);
    if (cv.fullscreen) gtk_window_fullscreen(ventana);
    gtk_window_set_child(ventana, GTK_WIDGET(vista.get()));
    // Closing the window ends the loop, even while a dialog of it is still open.
    g_signal_connect(ventana, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer p) -> gboolean {
                       g_application_quit(G_APPLICATION(static_cast<Impl*>(p)->gtk_app.get()));
                       return FALSE;
                     }),
                     this);

    // The capture phase lets the window's drop target see file drags before the web view inside it
    // does.
    if (cv.drag_drop_enabled) {
      GtkDropTarget* destino = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
      gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(destino), GTK_PHASE_CAPTURE);
      g_signal_connect(destino, "drop", G_CALLBACK(al_soltar), this);
      g_signal_connect(destino, "enter", G_CALLBACK(al_entrar), this);
      g_signal_connect(destino, "leave", G_CALLBACK(al_salir), this);
      gtk_widget_add_controller(GTK_WIDGET(ventana.get()), GTK_EVENT_CONTROLLER(destino));
    }

    webkit_web_view_load_uri(vista, url.c_str());
    if (cv.visible) gtk_window_present(ventana);
  }
};

// The back pointer lets the static GTK and WebKit callbacks, which receive only Impl, reach the
// application.
AplicacionGtk::AplicacionGtk(OpcionesGtk opciones) : impl_(std::make_unique<Impl>()) {
  impl_->app = this;
  impl_->opciones = opciones;
}

AplicacionGtk::~AplicacionGtk() = default;

// Order matters here. GTK_THEME is taken out before GTK starts, the appearance is read once GTK is
// up, and the application is NON_UNIQUE so a second run starts its own window. The window itself
// is built only on "activate".
base::Resultado<void> AplicacionGtk::construir() {
  impl_->apariencia.tomar_entorno();
  // The failure names both display variables, with empty text for any that is unset.
  if (!gtk_init_check()) {
    const char* d = g_getenv("DISPLAY");
    const char* w = g_getenv("WAYLAND_DISPLAY");
    return base::Resultado<void>::fallo(std::string("no se pudo abrir la pantalla (DISPLAY=") + (d ? d : "") +
                                        ", WAYLAND_DISPLAY=" + (w ? w : "") + ")");
  }
  impl_->apariencia.iniciar();
  impl_->gtk_app.reset(gtk_application_new(contexto().config.identificador.c_str(), G_APPLICATION_NON_UNIQUE));
  g_signal_connect(impl_->gtk_app.get(), "activate",
                   G_CALLBACK(+[](GtkApplication*, gpointer p) { static_cast<Impl*>(p)->crear_ventana(); }),
                   impl_.get());
  return {};
}

// argv holds only the program name, so GTK parses none of the real arguments. The loop's exit code
// goes to fin::terminar, which ends the process.
void AplicacionGtk::ejecutar() {
  std::string nombre = contexto().config.nombre_programa;
  char* argv[] = {nombre.data(), nullptr};
  int codigo = g_application_run(G_APPLICATION(impl_->gtk_app.get()), 1, argv);
  fin::terminar(codigo);
}

void AplicacionGtk::en_hilo_principal_impl(std::function<void()> f) { impl_->publicar(std::move(f)); }

// Copies are taken because the work runs later on the main loop. At that point it checks that the
// view exists, that someone listens, and that the current page belongs to the app's origin.
void AplicacionGtk::emitir_impl(std::string_view evento, const std::string& carga_json) {
  std::string nombre(evento);
  std::string carga = carga_json;
  impl_->publicar([this, nombre = std::move(nombre), carga = std::move(carga)] {
    if (!impl_->vista || !hay_oyentes(nombre)) return;
    const char* pagina = webkit_web_view_get_uri(impl_->vista);
    const std::string origen = contexto().config.origen();
    if (!pagina || !frontera::es_de_la_app(origen, pagina)) return;
    std::string js = frontera::script_de_evento(origen, nombre, carga);
    webkit_web_view_evaluate_javascript(impl_->vista, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

namespace {

// A file chooser and what waits for its answer.
struct EsperaDialogo {
  // Called once with the chosen path, or with nullopt.
  std::function<void(std::optional<std::string>)> listo;
  glib::Objeto<GtkFileChooserNative> dialogo;
};

// The chooser answers once, a cancel included: the answer takes the wait over,
// and the chooser goes with it.
void al_responder_selector(GtkNativeDialog* dialogo, int respuesta, gpointer datos) {
  // The unique_ptr takes back the heap wait. It is deleted once listo returns, and with it goes
  // the chooser's reference.
  std::unique_ptr<EsperaDialogo> espera(static_cast<EsperaDialogo*>(datos));
  std::optional<std::string> ruta;
  // Only an accept can give a path. A cancel, a closed chooser, or an accept that yields no file
  // gives nullopt.
  if (respuesta == GTK_RESPONSE_ACCEPT) {
    if (glib::Objeto<GFile> f{gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialogo))}) ruta = ruta_de_gfile(f.get());
  }
  espera->listo(ruta);
}

// The wait takes over the reference of the newly created chooser. The returned pointer is borrowed
// and stays valid until the chooser answers.
GtkFileChooserNative* esperar_selector(GtkFileChooserNative* creado,
                                       std::function<void(std::optional<std::string>)> listo) {
  auto* espera = new EsperaDialogo{std::move(listo), glib::Objeto<GtkFileChooserNative>(creado)};
  g_signal_connect(creado, "response", G_CALLBACK(al_responder_selector), espera);
  return creado;
}

}  // namespace

void AplicacionGtk::elegir_impl(const DialogoAbrir& d, std::function<void(std::optional<std::string>)> listo) {
  // A directory request picks a folder; otherwise a file is opened.
  auto accion = d.carpeta ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* fc = esperar_selector(
      gtk_file_chooser_native_new(d.titulo.c_str(), impl_->ventana, accion, nullptr, nullptr), std::move(listo));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(fc), TRUE);
  anadir_filtros(GTK_FILE_CHOOSER(fc), d.filtros);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(fc));
}

void AplicacionGtk::elegir_destino_impl(const DialogoGuardar& d,
                                        std::function<void(std::optional<std::string>)> listo) {
  GtkFileChooserNative* fc = esperar_selector(
      gtk_file_chooser_native_new(d.titulo.c_str(), impl_->ventana, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr),
      std::move(listo));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(fc), TRUE);
  // Only a name is suggested, so the chooser starts in its own default folder.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(fc), d.nombre_sugerido.c_str());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(fc));
}

void AplicacionGtk::mostrar_mensaje_impl(const DialogoMensaje& d, std::function<void(int)> listo) {
  // Error and warning come from the type. Otherwise, two or more buttons make a question and one
  // button makes an info box.
  GtkMessageType tipo = d.tipo == TipoMensaje::error   ? GTK_MESSAGE_ERROR
                        : d.tipo == TipoMensaje::aviso ? GTK_MESSAGE_WARNING
                        : d.botones.size() > 1         ? GTK_MESSAGE_QUESTION
                                                       : GTK_MESSAGE_INFO;
  GtkWidget* caja =
      gtk_message_dialog_new(impl_->ventana, GTK_DIALOG_MODAL, tipo, GTK_BUTTONS_NONE, "%s", d.titulo.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(caja), "%s", d.texto.c_str());
  // A box given no buttons still gets a single OK.
  std::vector<std::string> botones = d.botones.empty() ? std::vector<std::string>{"OK"} : d.botones;
  // GTK puts the first added button on the left; the affirmative one goes last.
  for (int i = static_cast<int>(botones.size()) - 1; i >= 0; --i) {
    gtk_dialog_add_button(GTK_DIALOG(caja), botones[static_cast<std::size_t>(i)].c_str(), i);
  }
  // Enter picks button 0, the affirmative one.
  gtk_dialog_set_default_response(GTK_DIALOG(caja), 0);
  // The handler's closure takes the callback over: it goes with the box.
  using Listo = std::function<void(int)>;
  g_signal_connect_data(
      caja, "response", G_CALLBACK(+[](GtkDialog* dlg, int respuesta, gpointer p) {
        (*static_cast<Listo*>(p))(respuesta >= 0 ? respuesta : -1);
        gtk_window_destroy(GTK_WINDOW(dlg));
      }),
      new Listo(std::move(listo)), +[](gpointer p, GClosure*) { delete static_cast<Listo*>(p); }, GConnectFlags{});
  gtk_window_present(GTK_WINDOW(caja));
}

base::Resultado<void> AplicacionGtk::fijar_tema_impl(const std::string& ventana, Tema tema) {
  // Only the single window's label is known, and only while that window exists.
  if (ventana != impl_->label || !impl_->ventana) return base::Resultado<void>::fallo(ventana_no_encontrada(ventana));
  impl_->apariencia.fijar(tema);
  return {};
}

}  // namespace armadel

namespace armadel {

namespace {

// Uses the connector name, else the model, else empty text. Geometry is in logical pixels and is
// multiplied by the integer scale. For example, 1920x1080 at (1920,0) with scale 2 gives 3840x2160
// at (3840,0).
Monitor monitor_de(GdkMonitor* m) {
  Monitor out;
  const char* nombre = gdk_monitor_get_connector(m);
  if (!nombre) nombre = gdk_monitor_get_model(m);
  out.nombre = nombre ? nombre : "";
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  int escala = gdk_monitor_get_scale_factor(m);
  out.escala = escala;
  out.posicion = Posicion{g.x * escala, g.y * escala};
  out.tamano = Tamano{static_cast<uint32_t>(g.width * escala), static_cast<uint32_t>(g.height * escala)};
  return out;
}

Tamano tamano_de(GtkWidget* w, int escala) {
  return Tamano{static_cast<uint32_t>(gtk_widget_get_width(w) * escala),
                static_cast<uint32_t>(gtk_widget_get_height(w) * escala)};
}

}  // namespace

// Lists one label at most, and none once GTK has released the window.
std::vector<std::string> AplicacionGtk::ventanas_impl() const {
  if (!impl_->ventana) return {};
  return {impl_->label};
}

// Sizes and positions are in device pixels, scaled as in monitor_de. posicion_vista is the view's
// offset inside the window, rounded to whole pixels.
std::optional<EstadoVentana> AplicacionGtk::estado_ventana_impl(const std::string& ventana) const {
  if (ventana != impl_->label || !impl_->ventana) return std::nullopt;
  GtkWindow* v = impl_->ventana;
  GtkWidget* w = GTK_WIDGET(v);
  const ConfigVentana& cv = contexto().config.ventanas.at(0);
  int escala = gtk_widget_get_scale_factor(w);
  EstadoVentana e;
  const char* titulo = gtk_window_get_title(v);
  e.titulo = titulo ? titulo : "";
  e.escala = escala;
  e.interior = tamano_de(GTK_WIDGET(impl_->vista.get()), escala);
  e.exterior = tamano_de(w, escala);
  // The view fills the window's content, so its size is the inner size.
  e.vista = e.interior;
  graphene_point_t origen = GRAPHENE_POINT_INIT(0, 0), en_ventana;
  if (gtk_widget_compute_point(GTK_WIDGET(impl_->vista.get()), w, &origen, &en_ventana)) {
    e.posicion_vista = Posicion{static_cast<int32_t>(std::lround(en_ventana.x * escala)),
                                static_cast<int32_t>(std::lround(en_ventana.y * escala))};
  }
  e.oscura = impl_->apariencia.oscura();
  e.maximizada = gtk_window_is_maximized(v);
  e.pantalla_completa = gtk_window_is_fullscreen(v);
  e.enfocada = gtk_window_is_active(v);
  e.visible = gtk_widget_get_mapped(w);
  e.decorada = gtk_window_get_decorated(v);
  e.redimensionable = gtk_window_get_resizable(v);
  // Maximizable requires both a resizable window and the configured flag.
  e.maximizable = e.redimensionable && cv.maximizable;
  e.minimizable = cv.minimizable;
  e.cerrable = gtk_window_get_deletable(v);
  e.habilitada = gtk_widget_get_sensitive(w);
  e.enfocable = gtk_widget_get_focusable(w);
  GdkSurface* superficie = gtk_native_get_surface(GTK_NATIVE(v));
  if (superficie) {
    if (GDK_IS_TOPLEVEL(superficie)) {
      e.minimizada = gdk_toplevel_get_state(GDK_TOPLEVEL(superficie)) & GDK_TOPLEVEL_STATE_MINIMIZED;
    }
    if (GdkMonitor* m = gdk_display_get_monitor_at_surface(gdk_surface_get_display(superficie), superficie)) {
      e.monitor = monitor_de(m);
    }
    // Screen positions are filled only where the x11 helper reports an origin. Otherwise they keep
    // their defaults.
    if (auto o = x11::origen_en_pantalla(superficie)) {
      // The surface holds the client-side shadow around the window.
      double sx = 0, sy = 0;
      gtk_native_get_surface_transform(GTK_NATIVE(v), &sx, &sy);
      Posicion exterior{o->x + static_cast<int32_t>(std::lround(sx * escala)),
                        o->y + static_cast<int32_t>(std::lround(sy * escala))};
      e.posicion_exterior = exterior;
      e.posicion_interior = Posicion{exterior.x + e.posicion_vista.x, exterior.y + e.posicion_vista.y};
    }
  }
  return e;
}

// The primary monitor comes first, then the others in the display's order, without repeating the
// primary.
std::vector<Monitor> AplicacionGtk::monitores_impl() const {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return out;
  GdkMonitor* primario = x11::monitor_primario(d);
  if (primario) out.push_back(monitor_de(primario));
  GListModel* lista = gdk_display_get_monitors(d);
  for (guint i = 0; i < g_list_model_get_n_items(lista); ++i) {
    // get_item returns a new reference, and m releases it after each pass.
    glib::Objeto<GdkMonitor> m(GDK_MONITOR(g_list_model_get_item(lista, i)));
    if (m.get() != primario) out.push_back(monitor_de(m.get()));
  }
  return out;
}

std::optional<Posicion> AplicacionGtk::posicion_cursor_impl() const { return x11::puntero(gdk_display_get_default()); }

// A window that cannot be resized is left as it is, and the call still succeeds.
base::Resultado<void> AplicacionGtk::alternar_maximizado_impl(const std::string& ventana) {
  if (ventana != impl_->label || !impl_->ventana) return base::Resultado<void>::fallo(ventana_no_encontrada(ventana));
  if (!gtk_window_get_resizable(impl_->ventana)) return {};
  if (gtk_window_is_maximized(impl_->ventana)) {
    gtk_window_unmaximize(impl_->ventana);
  } else {
    gtk_window_maximize(impl_->ventana);
  }
  return {};
}

// Developer extras are enabled on every call before toggling. The "closed" handler, connected
// once, resets the flag when the inspector is closed by its own controls.
base::Resultado<void> AplicacionGtk::alternar_herramientas_impl(const std::string& ventana) {
  if (ventana != impl_->label || !impl_->vista) return base::Resultado<void>::fallo(ventana_no_encontrada(ventana));
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(impl_->vista), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(impl_->vista);
  if (impl_->herramientas_abiertas) {
    webkit_web_inspector_close(inspector);
  } else {
    if (!impl_->herramientas_vigiladas) {
      impl_->herramientas_vigiladas = true;
      g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer p) {
                         static_cast<Impl*>(p)->herramientas_abiertas = false;
                       }),
                       impl_.get());
    }
    webkit_web_inspector_show(inspector);
    impl_->herramientas_abiertas = true;
  }
  return {};
}

}  // namespace armadel
