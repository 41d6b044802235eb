// Any command name with any argument text, through the real command handler
// on the headless application: a name outside the table is declined and left
// unanswered; a name in the table is answered exactly once, with valid JSON or
// with a message in valid UTF-8, and an argument refusal names that command.
// Nothing is granted and every dialog is cancelled, so the file commands stop
// at their checks. Commands that reach outside the process (interpreters,
// the keychain, sockets, the browser) are not called.
//
// Input: the command name up to a newline, then the argument text.

#include <simdjson.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "armadel/headless.hpp"
#include "base/texto.hpp"
#include "despachar.hpp"
#include "exigir.hpp"
#include "iniciar.hpp"

armadel::ConjuntoRecursos zurvo_recursos_frontales();

namespace {

constexpr std::array<std::string_view, 8> FUERA_DEL_PROCESO = {
    "zr_correr",       "zr_llavero",         "zr_clave_leer",   "zr_clave_guardar",
    "zr_clave_borrar", "zr_acceso_escuchar", "zr_acceso_abrir", "zr_acceso_esperar",
};

armadel::AplicacionHeadless& aplicacion() {
  static auto* app = [] {
    auto* a = new armadel::AplicacionHeadless([](const std::string&) {});
    zurvo::montar_aplicacion(*a, zurvo_recursos_frontales());
    return a;
  }();
  return *app;
}

struct Recibida {
  std::mutex m;
  std::atomic<int> veces{0};
  bool ok = false;
  std::string contenido;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  std::string nombre(in.hasta('\n'));
  std::string args(in.resto());
  for (auto n : FUERA_DEL_PROCESO)
    if (nombre == n) return 0;

  auto& app = aplicacion();
  auto recibida = std::make_shared<Recibida>();
  armadel::Llamada l;
  l.nombre = nombre;
  l.args_json = args;
  l.respondedor = std::make_shared<armadel::Respondedor>([recibida, &app](armadel::Respuesta r) {
    {
      std::lock_guard g(recibida->m);
      recibida->ok = r.es_ok();
      recibida->contenido = r.contenido();
    }
    ++recibida->veces;
    app.despertar();
  });
  auto respondedor = l.respondedor;

  bool atendida = zurvo::despachar_orden(app, std::move(l));
  if (!atendida) {
    EXIGIR(recibida->veces == 0);
    return 0;
  }
  app.bombear([&] { return recibida->veces > 0; });

  std::lock_guard g(recibida->m);
  if (recibida->ok) {
    simdjson::dom::parser p;
    simdjson::dom::element e;
    EXIGIR(!p.parse(recibida->contenido).get(e));
  } else {
    EXIGIR(!recibida->contenido.empty());
    EXIGIR(base::es_utf8_valido(recibida->contenido));
    if (recibida->contenido.starts_with("invalid args `"))
      EXIGIR(recibida->contenido.find("` for command `" + nombre + "`: ") != std::string::npos);
  }
  return 0;
}
