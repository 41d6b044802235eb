// The core queries of the application, its windows and its webviews, and the two
// toggles the default sets grant (maximize, developer tools). Nothing here
// changes a window otherwise.

#include <cmath>

#include "armadel/facilidades.hpp"
#include "armadel/version.hpp"
#include "base/argumentos.hpp"
#include "base/json.hpp"

namespace armadel {

namespace {

using Escritor = base::EscritorJson;

// Runs the callback against a writer bound to a fresh string and returns the JSON it wrote.
std::string escribir(const std::function<void(Escritor&)>& f) {
  std::string out;
  Escritor w(out);
  f(w);
  return out;
}

void texto(Escritor& w, std::string_view s) { w.texto(s); }

void tamano(Escritor& w, const Tamano& t) {
  w.empezar_objeto();
  w.clave("height");
  w.entero(t.alto);
  w.clave("width");
  w.entero(t.ancho);
  w.terminar_objeto();
}

void posicion(Escritor& w, const Posicion& p) {
  w.empezar_objeto();
  w.clave("x");
  w.entero_con_signo(p.x);
  w.clave("y");
  w.entero_con_signo(p.y);
  w.terminar_objeto();
}

// An absent monitor is written as JSON null; otherwise it becomes an object with name, position,
// scaleFactor and size.
void monitor(Escritor& w, const std::optional<Monitor>& m) {
  if (!m) {
    w.nulo();
    return;
  }
  w.empezar_objeto();
  w.clave("name");
  texto(w, m->nombre);
  w.clave("position");
  posicion(w, m->posicion);
  w.clave("scaleFactor");
  w.numero(m->escala);
  w.clave("size");
  tamano(w, m->tamano);
  w.terminar_objeto();
}

Respuesta json_de(const std::function<void(Escritor&)>& f) { return Respuesta::ok(escribir(f)); }
// The literals are already valid JSON, so no writer is needed.
Respuesta booleano(bool b) { return Respuesta::ok(b ? "true" : "false"); }
// Goes through the writer so the text is emitted as a JSON string, not as raw text.
Respuesta cadena(std::string_view s) {
  return json_de([&](Escritor& w) { texto(w, s); });
}

std::string sin_posicion(std::string_view que) {
  return "the " + std::string(que) + " is not available on this display server";
}

// Returns nullopt for an unknown query, so the caller can decline the call.
std::optional<Respuesta> consulta_app(const Aplicacion& app, std::string_view orden) {
  const Contexto& ctx = app.contexto();
  if (orden == "name") return cadena(ctx.paquete.nombre);
  if (orden == "version") return cadena(ctx.config.version);
  if (orden == "identifier") return cadena(ctx.config.identificador);
  if (orden == "framework_version") return cadena(VERSION);
  // The way the program was packaged is not recorded in the program.
  if (orden == "bundle_type") return Respuesta::nulo();
  // The answer is fixed at false.
  if (orden == "supports_multiple_windows") return booleano(false);
  return std::nullopt;
}

// The rectangle is half-open. A 1920-wide monitor at x 0 contains x 1919.9 but not x 1920, which
// belongs to a neighbour starting there.
bool contiene(const Monitor& m, double x, double y) {
  return x >= m.posicion.x && y >= m.posicion.y && x < m.posicion.x + static_cast<double>(m.tamano.ancho) &&
         y < m.posicion.y + static_cast<double>(m.tamano.alto);
}

// Window queries that need no window state.
std::optional<Respuesta> consulta_pantalla(const Aplicacion& app, base::Argumentos& args, std::string_view orden) {
  if (orden == "get_all_windows") {
    auto v = app.ventanas();
    return json_de([&](Escritor& w) {
      w.empezar_lista();
      for (const auto& l : v) texto(w, l);
      w.terminar_lista();
    });
  }
  if (orden == "available_monitors") {
    auto ms = app.monitores();
    return json_de([&](Escritor& w) {
      w.empezar_lista();
      for (const auto& m : ms) monitor(w, m);
      w.terminar_lista();
    });
  }
  if (orden == "primary_monitor") {
    auto ms = app.monitores();
    // The first monitor in the list is reported as primary; an empty list gives null.
    return json_de([&](Escritor& w) { monitor(w, ms.empty() ? std::nullopt : std::optional(ms.front())); });
  }
  if (orden == "monitor_from_point") {
    double x = args.numero("x"), y = args.numero("y");
    std::optional<Monitor> hallado;
    // The first monitor that contains the point wins, and no match gives null.
    for (const auto& m : app.monitores()) {
      if (contiene(m, x, y)) {
        hallado = m;
        break;
      }
    }
    return json_de([&](Escritor& w) { monitor(w, hallado); });
  }
  if (orden == "cursor_position") {
    auto p = app.posicion_cursor();
    // The platform may not report a cursor position; that becomes a failure rather than null.
    if (!p) return Respuesta::fallo(sin_posicion("cursor position"));
    return json_de([&](Escritor& w) { posicion(w, *p); });
  }
  return std::nullopt;
}

std::optional<Respuesta> consulta_ventana(const EstadoVentana& e, std::string_view orden) {
  struct Bandera {
    std::string_view orden;
    bool EstadoVentana::*campo;
  };
  // Maps each boolean query to its field through a member pointer, so adding a flag query needs
  // only a new row.
  static constexpr Bandera BANDERAS[] = {
      {"is_fullscreen", &EstadoVentana::pantalla_completa},
      {"is_minimized", &EstadoVentana::minimizada},
      {"is_maximized", &EstadoVentana::maximizada},
      {"is_focused", &EstadoVentana::enfocada},
      {"is_focusable", &EstadoVentana::enfocable},
      {"is_decorated", &EstadoVentana::decorada},
      {"is_resizable", &EstadoVentana::redimensionable},
      {"is_maximizable", &EstadoVentana::maximizable},
      {"is_minimizable", &EstadoVentana::minimizable},
      {"is_closable", &EstadoVentana::cerrable},
      {"is_visible", &EstadoVentana::visible},
      {"is_enabled", &EstadoVentana::habilitada},
      {"is_always_on_top", &EstadoVentana::siempre_encima},
      {"is_content_protected", &EstadoVentana::contenido_protegido},
  };
  for (const auto& b : BANDERAS) {
    if (b.orden == orden) return booleano(e.*b.campo);
  }
  if (orden == "title") return cadena(e.titulo);
  if (orden == "theme") return cadena(e.oscura ? "dark" : "light");
  if (orden == "scale_factor") return json_de([&](Escritor& w) { w.numero(e.escala); });
  if (orden == "inner_size") return json_de([&](Escritor& w) { tamano(w, e.interior); });
  if (orden == "outer_size") return json_de([&](Escritor& w) { tamano(w, e.exterior); });
  if (orden == "current_monitor") return json_de([&](Escritor& w) { monitor(w, e.monitor); });
  if (orden == "inner_position" || orden == "outer_position") {
    // Both positions are optional and share the same "not available" failure.
    const auto& p = orden == "inner_position" ? e.posicion_interior : e.posicion_exterior;
    if (!p) return Respuesta::fallo(sin_posicion("window position"));
    return json_de([&](Escritor& w) { posicion(w, *p); });
  }
  return std::nullopt;
}

std::optional<Respuesta> consulta_vista(const EstadoVentana& e, std::string_view orden) {
  // Reads the webview's placement from the state of the window that holds it.
  if (orden == "webview_position") return json_de([&](Escritor& w) { posicion(w, e.posicion_vista); });
  if (orden == "webview_size") return json_de([&](Escritor& w) { tamano(w, e.vista); });
  return std::nullopt;
}

// Each window holds one webview of the same label.
Respuesta todas_las_vistas(const Aplicacion& app) {
  auto v = app.ventanas();
  return json_de([&](Escritor& w) {
    w.empezar_lista();
    // Each label appears twice, because the webview and its window share it.
    for (const auto& l : v) {
      w.empezar_objeto();
      w.clave("label");
      texto(w, l);
      w.clave("windowLabel");
      texto(w, l);
      w.terminar_objeto();
    }
    w.terminar_lista();
  });
}

// Handles the app, window and webview areas. atender returns false without responding when the
// query is not one of its own.
class FacilidadConsultas : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"app", "window", "webview"}; }

  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view area, std::string_view orden) override {
    std::optional<Respuesta> r;
    if (area == "app") {
      r = consulta_app(app, orden);
    } else {
      // Window and webview queries share one path, since both are answered from a window's state.
      r = consulta_de_ventana(app, llamada, area, orden);
    }
    if (!r) return false;
    llamada.responder(std::move(*r));
    return true;
  }

 private:
  static std::optional<Respuesta> consulta_de_ventana(Aplicacion& app, const Llamada& llamada, std::string_view area,
                                                      std::string_view orden) {
    // The argument reader is built before any query, including the screen-wide ones.
    base::Argumentos args(orden, llamada.argumentos());
    if (area == "window") {
      // Screen-wide window queries are tried first; they need no label.
      if (auto r = consulta_pantalla(app, args, orden)) return r;
    } else if (orden == "get_all_webviews") {
      return todas_las_vistas(app);
    }
    // The window (or webview) asked about: its label, or the caller's own.
    std::string label = args.texto_opcional("label").value_or(llamada.ventana);
    // A toggle answers null on success, or the error the application gave.
    if (area == "window" && orden == "internal_toggle_maximize") {
      if (auto r = app.alternar_maximizado(label); !r) return Respuesta::fallo(r.error());
      return Respuesta::nulo();
    }
    if (area == "webview" && orden == "internal_toggle_devtools") {
      if (auto r = app.alternar_herramientas(label); !r) return Respuesta::fallo(r.error());
      return Respuesta::nulo();
    }
    auto responder = [&](const EstadoVentana& e) {
      return area == "window" ? consulta_ventana(e, orden) : consulta_vista(e, orden);
    };
    // An unknown label is told apart from an unknown query by asking again with a default state.
    // "is_visible" for a missing window fails with "window not found", while an unknown query
    // returns nullopt and stays unhandled.
    auto e = app.estado_ventana(label);
    if (e) return responder(*e);
    // An unknown window is worth its own message only for a query that exists.
    if (!responder(EstadoVentana{})) return std::nullopt;
    return Respuesta::fallo(ventana_no_encontrada(label));
  }
};

}  // namespace

// Each call builds a fresh handler; the class has no state of its own.
std::unique_ptr<Facilidad> facilidad_consultas() { return std::make_unique<FacilidadConsultas>(); }

}  // namespace armadel
