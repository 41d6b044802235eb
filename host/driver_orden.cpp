#include "driver_orden.hpp"

#include <simdjson.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "armadel/facilidades.hpp"
#include "armadel/fin.hpp"
#include "iniciar.hpp"
#include "lineas_orden.hpp"
#include "salida_orden.hpp"
#include "una_orden.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace zurvo {

void Driver::llamar(std::string orden, std::string args, std::string ventana, armadel::Origen origen,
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

void Driver::soltar(std::vector<std::string> rutas) {
  armadel::EventoVentana e;
  e.tipo = armadel::EventoVentana::Tipo::soltar;
  e.rutas = std::move(rutas);
  app.entregar_evento_ventana("main", e);
}

namespace {

// The value of a member as a small document of its own.
bool valor_de(std::string_view linea, const MiembroJson& m, simdjson::dom::parser& parser, simdjson::dom::element& v) {
  return !parser.parse(simdjson::padded_string(linea.substr(m.desde, m.hasta - m.desde))).get(v);
}

// The first member whose key spells `clave` (escapes included).
const MiembroJson* buscar(const std::vector<MiembroJson>& miembros, std::string_view clave) {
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
  auto miembros = miembros_de_objeto(linea);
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

}  // namespace

int modo_lineas(Driver& d) {
  std::mutex m;
  std::deque<std::string> lineas;
  bool fin = false;
  std::thread lector([&] {
    LectorDeLineas lector_de_lineas(STDIN_FILENO);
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
  if (codigo == 0 && lineas_perdidas() > 0) codigo = SALIDA_FALLO;
  return codigo;
}

int principal_zr_orden(int argc, char** argv,
                       const std::function<std::unique_ptr<armadel::AplicacionHeadless>()>& crear) {
  preparar_proceso();
  armadel::recordar_argumentos(argc, argv);
  try {
    auto app = crear();
    montar_aplicacion(*app, zurvo_recursos_frontales());
    Driver d{*app};
    // Blocking work may still hold threads: the end of the run leaves without them.
    armadel::fin::terminar(argc > 1 ? modo_una_orden(d, argc, argv) : modo_lineas(d));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error al arrancar Zurvo: %s\n", e.what());
    return 1;
  }
}

}  // namespace zurvo
