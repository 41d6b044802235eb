// zr-orden: the headless driver. The real dispatcher and commands on the
// framework's headless back end, driven by JSON lines.
//
//   in   {"orden": NAME, "args": {...}, "ventana": LABEL, "origen": "local"|"remoto", "espera": BOOL}
//   out  {"orden": NAME, "ok": VALUE}  or  {"orden": NAME, "error": MESSAGE}
//   in   {"soltar": [PATH, ...]}       out  the page's drag-drop event line
//   in   {"dialogo": PATH | null}      queues the next dialog's answer
//   out  {"evento": NAME, "carga": PAYLOAD} whenever the host emits
//
// One-shot form: zr-orden NAME [ARGS_JSON] [--conceder PATH]... [--dialogo PATH|--cancelar]...
//
// At the end of input (or after a malformed line) every call already read is
// answered, then the run ends: status 0 when every line went out, 1 when one
// could not be written (and, one-shot, when the call failed), 2 after a
// malformed line. SIGTERM, SIGINT and SIGHUP end it at once, with 128 + the signal.

#include <simdjson.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "armadel/facilidades.hpp"
#include "armadel/fin.hpp"
#include "armadel/headless.hpp"
#include "autorizadas.hpp"
#include "base/json.hpp"
#include "iniciar.hpp"
#include "lineas_orden.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace {

// A reply or event line could not be written; one-shot, also a failed call.
constexpr int SALIDA_FALLO = 1;
constexpr int SALIDA_LINEA_MALA = 2;

std::mutex salida_m;
// Output lines that could not be written whole (a closed or full output):
// the calls they answered count as unanswered.
std::atomic<unsigned> lineas_perdidas{0};

// Under salida_m: ends the line and tells whether all of it went out.
void cerrar_linea(bool bien) {
  bien = std::fputc('\n', stdout) != EOF && bien;
  bien = std::fflush(stdout) == 0 && bien;
  if (!bien) {
    ++lineas_perdidas;
    std::clearerr(stdout);
  }
}

void escribir_linea(const std::string& linea) {
  std::lock_guard l(salida_m);
  cerrar_linea(std::fwrite(linea.data(), 1, linea.size(), stdout) == linea.size());
}

// A reply line whose value is kept apart and written out at the place kept for
// it, so that a successful reply of hundreds of megabytes goes out as it came,
// without a copy.
struct LineaDeRespuesta {
  std::string resto;  // the line without its value
  std::size_t hueco = 0;  // where the value goes in `resto`
  std::string valor;
};

LineaDeRespuesta linea_de_respuesta(const std::string& orden, armadel::Respuesta r) {
  LineaDeRespuesta l;
  const bool ok = r.es_ok();
  if (ok) {
    l.valor = r.tomar_contenido();
  } else {
    base::EscritorJson(l.valor).texto(r.contenido());
  }
  base::EscritorJson w(l.resto);
  w.empezar_objeto();
  w.clave(ok ? "ok" : "error");
  l.hueco = w.hueco(0);
  w.clave("orden");
  w.texto(orden);
  w.terminar_objeto();
  return l;
}

void escribir(const LineaDeRespuesta& l) {
  std::lock_guard g(salida_m);
  const std::string_view resto = l.resto;
  bool bien = true;
  for (std::string_view parte : {resto.substr(0, l.hueco), std::string_view(l.valor), resto.substr(l.hueco)}) {
    bien = std::fwrite(parte.data(), 1, parte.size(), stdout) == parte.size() && bien;
  }
  cerrar_linea(bien);
}

struct Driver {
  armadel::AplicacionHeadless& app;
  int pendientes = 0;  // calls sent whose reply is not written yet (main thread only)
  int errores = 0;

  // Sends one call; `listo` runs on the main thread once its reply is written.
  void llamar(std::string orden, std::string args, std::string ventana, armadel::Origen origen,
              std::function<void()> listo) {
    ++pendientes;
    armadel::Llamada l;
    l.nombre = orden;
    l.args_json = std::move(args);
    l.ventana = std::move(ventana);
    l.origen = origen;
    l.respondedor = std::make_shared<armadel::Respondedor>([this, orden, listo](armadel::Respuesta r) {
      bool ok = r.es_ok();
      auto linea = std::make_shared<LineaDeRespuesta>(linea_de_respuesta(orden, std::move(r)));
      app.en_hilo_principal([this, linea, ok, listo] {
        escribir(*linea);
        --pendientes;
        if (!ok) ++errores;
        if (listo) listo();
      });
    });
    app.recibir(std::move(l));
  }

  void soltar(std::vector<std::string> rutas) {
    armadel::EventoVentana e;
    e.tipo = armadel::EventoVentana::Tipo::soltar;
    e.rutas = std::move(rutas);
    app.entregar_evento_ventana("main", e);
  }
};

// The value of a member as a small document of its own.
bool valor_de(std::string_view linea, const zurvo::MiembroJson& m, simdjson::dom::parser& parser,
              simdjson::dom::element& v) {
  return !parser.parse(simdjson::padded_string(linea.substr(m.desde, m.hasta - m.desde))).get(v);
}

// The first member whose key spells `clave` (escapes included).
const zurvo::MiembroJson* buscar(const std::vector<zurvo::MiembroJson>& miembros, std::string_view clave) {
  for (const auto& m : miembros) {
    if (m.clave.find('\\') == std::string_view::npos) {
      if (m.clave == clave) return &m;
      continue;
    }
    simdjson::dom::parser parser;
    std::string_view k;
    std::string cruda = "\"" + std::string(m.clave) + "\"";
    if (!parser.parse(simdjson::padded_string(cruda)).get_string().get(k) && k == clave) return &m;
  }
  return nullptr;
}

// Handles one input line; false when it is malformed. Sets `esperar` when the
// caller must wait for this line's reply before reading the next one. The
// arguments are handed on inside the line itself: every other byte of it is
// turned into whitespace, so the text stays the same JSON value without a copy.
bool atender_linea(Driver& d, std::string& linea, bool& esperando) {
  auto miembros = zurvo::miembros_de_objeto(linea);
  if (!miembros) return false;
  simdjson::dom::parser parser;
  simdjson::dom::element v;

  if (const auto* m = buscar(*miembros, "soltar")) {
    simdjson::dom::array a;
    if (!valor_de(linea, *m, parser, v) || v.get(a)) return false;
    std::vector<std::string> rutas;
    for (auto e : a) {
      std::string_view s;
      if (e.get(s)) return false;
      rutas.emplace_back(s);
    }
    d.soltar(std::move(rutas));
    return true;
  }
  if (const auto* m = buscar(*miembros, "dialogo")) {
    std::string_view s;
    if (!valor_de(linea, *m, parser, v)) return false;
    if (v.is_null()) {
      d.app.encolar_dialogo(std::nullopt);
    } else if (!v.get(s)) {
      d.app.encolar_dialogo(std::string(s));
    } else {
      return false;
    }
    return true;
  }
  std::string_view s;
  const auto* m = buscar(*miembros, "orden");
  if (!m || !valor_de(linea, *m, parser, v) || v.get(s)) return false;
  std::string orden(s);
  std::string ventana = "main";
  if (const auto* mv = buscar(*miembros, "ventana")) {
    if (!valor_de(linea, *mv, parser, v) || v.get(s)) return false;
    ventana = std::string(s);
  }
  armadel::Origen origen = armadel::Origen::local;
  if (const auto* mo = buscar(*miembros, "origen")) {
    if (!valor_de(linea, *mo, parser, v) || v.get(s) || (s != "local" && s != "remoto")) return false;
    if (s == "remoto") origen = armadel::Origen::remoto;
  }
  bool espera = true;
  if (const auto* me = buscar(*miembros, "espera")) {
    if (!valor_de(linea, *me, parser, v) || v.get(espera)) return false;
  }
  std::string args = "{}";
  if (const auto* ma = buscar(*miembros, "args")) {
    std::memset(linea.data(), ' ', ma->desde);
    std::memset(linea.data() + ma->hasta, ' ', linea.size() - ma->hasta);
    args = std::move(linea);
  }

  if (espera) esperando = true;
  d.llamar(std::move(orden), std::move(args), std::move(ventana), origen,
           espera ? std::function<void()>([&esperando] { esperando = false; }) : nullptr);
  return true;
}

int modo_lineas(Driver& d) {
  std::mutex m;
  std::deque<std::string> lineas;
  bool fin = false;
  std::thread lector([&] {
    zurvo::LectorDeLineas lector_de_lineas(STDIN_FILENO);
    while (auto linea = lector_de_lineas.siguiente()) {
      {
        std::lock_guard l(m);
        lineas.push_back(std::move(*linea));
      }
      d.app.despertar();
    }
    {
      std::lock_guard l(m);
      fin = true;
    }
    d.app.despertar();
  });
  lector.detach();

  bool esperando = false;
  int codigo = 0;
  for (;;) {
    std::string linea;
    bool hay = false, terminado = false;
    d.app.bombear([&] {
      // bombear asks again while posted work remains: keep the line already taken.
      if (hay) return true;
      if (esperando) return false;
      std::lock_guard l(m);
      if (!lineas.empty()) {
        linea = std::move(lineas.front());
        lineas.pop_front();
        hay = true;
        return true;
      }
      terminado = fin;
      return fin;
    });
    if (terminado) break;
    if (linea.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (!atender_linea(d, linea, esperando)) {
      std::fprintf(stderr, "zr-orden: línea mal formada: %s\n", linea.c_str());
      std::fflush(stderr);
      codigo = SALIDA_LINEA_MALA;
      break;
    }
  }
  // Every call already read is answered before the run ends, each within its
  // own limits; a signal still ends it at once.
  d.app.bombear([&] { return d.pendientes == 0; });
  if (codigo == 0 && lineas_perdidas > 0) codigo = SALIDA_FALLO;
  return codigo;
}

int modo_una_orden(Driver& d, int argc, char** argv) {
  std::string orden = argv[1];
  std::string args = "{}";
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--conceder" && i + 1 < argc) {
      d.app.estado<zurvo::Autorizadas>().autorizar(argv[++i]);
    } else if (a == "--dialogo" && i + 1 < argc) {
      d.app.encolar_dialogo(std::string(argv[++i]));
    } else if (a == "--cancelar") {
      d.app.encolar_dialogo(std::nullopt);
    } else if (i == 2) {
      args = a;
    } else {
      std::fprintf(stderr, "zr-orden: argumento inesperado: %s\n", a.c_str());
      return SALIDA_LINEA_MALA;
    }
  }
  bool hecho = false;
  d.llamar(orden, args, "main", armadel::Origen::local, [&] { hecho = true; });
  d.app.bombear([&] { return hecho; });
  return d.errores == 0 && lineas_perdidas == 0 ? 0 : SALIDA_FALLO;
}

}  // namespace

#ifdef ZR_ORDEN_FEED_DEL_ENTORNO
// Built only for the updater's tests: ARMADEL_ACTUALIZADOR_FEED and
// ARMADEL_ACTUALIZADOR_CLAVE take the place of the configured feed and key.
class AplicacionDelDriver : public armadel::AplicacionHeadless {
 public:
  using AplicacionHeadless::AplicacionHeadless;

 protected:
  armadel::ConfigActualizador ajustes_actualizador_impl() const override {
    armadel::ConfigActualizador c = contexto().config.actualizador;
    if (const char* feed = std::getenv("ARMADEL_ACTUALIZADOR_FEED")) c.endpoints = {feed};
    if (const char* clave = std::getenv("ARMADEL_ACTUALIZADOR_CLAVE")) c.pubkey = clave;
    return c;
  }
};
#else
using AplicacionDelDriver = armadel::AplicacionHeadless;
#endif

int main(int argc, char** argv) {
  zurvo::preparar_proceso();
  armadel::recordar_argumentos(argc, argv);
  try {
    AplicacionDelDriver app(escribir_linea);
    zurvo::montar_aplicacion(app, zurvo_recursos_frontales());
    Driver d{app};
    // Blocking work may still hold threads: the end of the run leaves without them.
    armadel::fin::terminar(argc > 1 ? modo_una_orden(d, argc, argv) : modo_lineas(d));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error al arrancar Zurvo: %s\n", e.what());
    return 1;
  }
}
