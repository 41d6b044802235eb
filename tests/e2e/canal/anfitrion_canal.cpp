// The program with a few extra commands that move large bodies through the
// channel, for the channel's end-to-end checks and benchmarks. They exist only
// in these test and bench programs, never in the shipped command table.
//
//   zr_eco_grande {patron, veces}  -> the text patron repeated veces times
//   zr_eco_argumento {texto}       -> texto, unchanged
//   zr_medir_argumento {texto}     -> {bytes, recibidoMs}: its UTF-8 size and the
//                                     wall-clock time (ms) once it was decoded
//   zr_eco_crudo {hex, veces}      -> a reply body of the bytes spelled by hex, veces
//                                     times, unchecked (zr_fallo_crudo: the same as a failure)
//   zr_eco_listo {}                -> {listoMs}: the wall-clock time (ms) at which
//                                     the last zr_eco_grande reply was built
//   zr_eco_adelantado {cuerpo, piezas, tramos, fallar?}
//                                  -> the text cuerpo as the reply, after sending each text of
//                                     piezas ahead; tramos[i] "desde:hasta" (bytes of cuerpo)
//                                     says where piece i lies, "desde:hasta:falta" names a piece
//                                     never sent, "desde:hasta:la-de-antes" the piece before
//                                     again; with fallar, cuerpo is a failure message
//   zr_csv_de_prueba {filas}       -> the path of a new delimited file of that many rows
//                                     (multi-byte, quoted and escaped values), granted;
//                                     with filas 0, removes it
//   zr_abrir_sin_piezas {ruta, muestraMax}
//                                  -> the open's reply, with nothing sent ahead
//   zr_archivo_de_banco {cual?}    -> the path in ZURVO_BANCO_ARCHIVO (with cual "csv":
//                                     ZURVO_BANCO_CSV), granted, or null

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "armadel/facilidades.hpp"
#include "armadel/gtk.hpp"
#include "arrancar_con_ordenes.hpp"
#include "autorizadas.hpp"
#include "base/json.hpp"
#include "commands/ordenes.hpp"
#include "despachar.hpp"
#include "iniciar.hpp"
#include "peticion.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace {

double ahora_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::atomic<double> eco_listo_ms{0};

armadel::Respuesta eco_grande(zurvo::Peticion& p) {
  std::string patron = p.args.texto("patron");
  uint64_t veces = p.args.entero("veces");
  std::string texto;
  texto.reserve(patron.size() * veces);
  for (uint64_t i = 0; i < veces; ++i) texto += patron;
  std::string json;
  json.reserve(texto.size() + 2);
  base::EscritorJson(json).texto(texto);
  eco_listo_ms = ahora_ms();
  return armadel::Respuesta::ok(std::move(json));
}

std::string crudo(zurvo::Peticion& p) {
  std::string hex = p.args.texto("hex");
  uint64_t veces = p.args.entero("veces");
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  std::string cuerpo;
  cuerpo.reserve(bytes.size() * veces);
  for (uint64_t i = 0; i < veces; ++i) cuerpo += bytes;
  return cuerpo;
}

armadel::Respuesta eco_crudo(zurvo::Peticion& p) { return armadel::Respuesta::ok(crudo(p)); }

armadel::Respuesta fallo_crudo(zurvo::Peticion& p) { return armadel::Respuesta::fallo(crudo(p)); }

armadel::Respuesta eco_listo(zurvo::Peticion&) {
  std::string json;
  base::EscritorJson w(json);
  w.empezar_objeto();
  w.clave("listoMs");
  w.numero(eco_listo_ms.load());
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(json));
}

armadel::Respuesta archivo_de_banco(zurvo::Peticion& p) {
  const char* ruta = std::getenv(p.args.texto_opcional("cual") == "csv" ? "ZURVO_BANCO_CSV" : "ZURVO_BANCO_ARCHIVO");
  if (!ruta || !*ruta) return armadel::Respuesta::ok("null");
  p.app.estado<zurvo::Autorizadas>().autorizar(ruta);
  std::string json;
  base::EscritorJson(json).texto(ruta);
  return armadel::Respuesta::ok(std::move(json));
}

armadel::Respuesta eco_adelantado(zurvo::Peticion& p) {
  std::string cuerpo = p.args.texto("cuerpo");
  std::vector<std::string> piezas = p.args.textos("piezas");
  std::vector<std::string> tramos = p.args.textos("tramos");
  const bool fallar = p.args.booleano_opcional("fallar").value_or(false);
  std::vector<armadel::PiezaAdelantada> lista;
  for (std::size_t i = 0; i < piezas.size() && i < tramos.size(); ++i) {
    const bool la_de_antes = tramos[i].ends_with(":la-de-antes") && !lista.empty();
    uint64_t numero = la_de_antes ? lista.back().numero : p.llamada.adelantar(piezas[i]);
    std::size_t dos_puntos = tramos[i].find(':');
    uint64_t desde = std::stoull(tramos[i].substr(0, dos_puntos));
    uint64_t hasta = std::stoull(tramos[i].substr(dos_puntos + 1));
    if (tramos[i].ends_with(":falta")) numero += 1000;
    lista.push_back({numero, desde, hasta});
  }
  if (fallar) return armadel::Respuesta::fallo(std::move(cuerpo));
  return armadel::Respuesta::ok(std::move(cuerpo), std::move(lista));
}

armadel::Respuesta csv_de_prueba(zurvo::Peticion& p) {
  const uint64_t filas = p.args.entero("filas");
  const std::string ruta =
      (std::filesystem::temp_directory_path() / ("zurvo-e2e-" + std::to_string(getpid()) + ".csv")).string();
  std::string t = "n,nombre,cita,valor\n";
  for (uint64_t i = 0; i < filas; ++i) {
    t += std::to_string(i) + ",ñandú-" + std::to_string(i % 977) + ",\"dijo \"\"hola\"\", 𝄞\"," +
         (i % 7 == 0 ? "NA" : std::to_string(i * 0.25)) + "\n";
  }
  if (filas == 0) {
    std::filesystem::remove(ruta);
    return armadel::Respuesta::nulo();
  }
  std::ofstream(ruta, std::ios::binary) << t;
  p.app.estado<zurvo::Autorizadas>().autorizar(ruta);
  std::string json;
  base::EscritorJson(json).texto(ruta);
  return armadel::Respuesta::ok(std::move(json));
}

armadel::Respuesta abrir_sin_piezas(zurvo::Peticion& p) {
  const armadel::Respondedor sin_piezas([](armadel::Respuesta) {});
  return zurvo::leer_y_perfilar(p.args.texto("ruta"), p.args.entero_opcional("muestraMax"), p.app, sin_piezas);
}

armadel::Respuesta eco_argumento(zurvo::Peticion& p) {
  std::string json;
  base::EscritorJson(json).texto(p.args.texto("texto"));
  return armadel::Respuesta::ok(std::move(json));
}

armadel::Respuesta medir_argumento(zurvo::Peticion& p) {
  std::size_t bytes = p.args.texto("texto").size();
  double recibido = ahora_ms();
  std::string json;
  base::EscritorJson w(json);
  w.empezar_objeto();
  w.clave("bytes");
  w.entero(bytes);
  w.clave("recibidoMs");
  w.numero(recibido);
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(json));
}

struct OrdenDePrueba {
  std::string_view nombre;
  armadel::Respuesta (*funcion)(zurvo::Peticion&);
};

constexpr OrdenDePrueba ORDENES[] = {
    {"zr_eco_grande", eco_grande},
    {"zr_eco_argumento", eco_argumento},
    {"zr_medir_argumento", medir_argumento},
    {"zr_eco_crudo", eco_crudo},
    {"zr_fallo_crudo", fallo_crudo},
    {"zr_eco_listo", eco_listo},
    {"zr_archivo_de_banco", archivo_de_banco},
    {"zr_eco_adelantado", eco_adelantado},
    {"zr_csv_de_prueba", csv_de_prueba},
    {"zr_abrir_sin_piezas", abrir_sin_piezas},
};

// The extra commands run as tasks, as the large ones do; the rest goes to the shipped table.
bool despachar_con_pruebas(armadel::Aplicacion& app, armadel::Llamada llamada) {
  for (const auto& o : ORDENES) {
    if (o.nombre != llamada.nombre) continue;
    app.runtime().tarea([&o, &app, l = std::move(llamada)]() mutable {
      auto respondedor = l.respondedor;
      try {
        zurvo::Peticion p(app, std::move(l));
        respondedor->responder(o.funcion(p));
      } catch (const base::ErrorArgumento& e) {
        respondedor->responder(armadel::Respuesta::fallo(e.mensaje));
      } catch (const std::exception& e) {
        respondedor->responder(armadel::Respuesta::fallo(e.what()));
      }
    });
    return true;
  }
  return zurvo::despachar_orden(app, std::move(llamada));
}

}  // namespace

int main(int argc, char** argv) {
  return pruebas::iniciar_con_ordenes(argc, argv, zurvo_recursos_frontales(), armadel::OpcionesGtk{true},
                                      despachar_con_pruebas);
}
