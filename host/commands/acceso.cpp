// The loopback sign-in return: a listener for the browser's return, the
// system browser sent to the sign-in page, and the wait for the return.

#include <cstddef>
#include <string>
#include <string_view>

#include "abrir_escucha.hpp"
#include "ajustes.hpp"
#include "base/json.hpp"
#include "esperar_vuelta.hpp"
#include "lanzar.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

// Longest sign-in URL accepted: a longer one is refused even when its prefix is right.
constexpr std::size_t URL_ACCESO_MAX = 2048;

constexpr const char* SOLO_SU_PAGINA = "Zurvo sólo abre aquí su página de acceso.";
constexpr const char* SIN_NAVEGADOR = "No se pudo abrir el navegador del sistema.";

// Accepts only text that starts with PREFIJO_ACCESO, is at most URL_ACCESO_MAX bytes long and is
// made only of printable ASCII from 0x21 to 0x7E, so any space, control byte or non-ASCII byte
// refuses it.
bool es_url_de_acceso(std::string_view url) {
  std::string_view prefijo = PREFIJO_ACCESO;
  if (url.size() < prefijo.size() || url.substr(0, prefijo.size()) != prefijo) return false;
  if (url.size() > URL_ACCESO_MAX) return false;
  for (unsigned char c : url) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

// Opens the listener and answers {"puerto": n} with the port it got, the same port
// zr_acceso_esperar later takes as its argument.
Contestacion zr_acceso_escuchar(Peticion&) {
  auto puerto = abrir_escucha(escuchas_de_acceso());
  if (!puerto) return armadel::Respuesta::fallo(puerto.error());
  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("puerto");
  w.entero(puerto.valor());
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

Contestacion zr_acceso_abrir(Peticion& p) {
  std::string url = p.args.texto("url");
  if (!es_url_de_acceso(url)) return armadel::Respuesta::fallo(SOLO_SU_PAGINA);
  // The browser is launched without waiting for it to exit, so only a failure to launch is
  // reported.
  if (!lanzar_sin_esperar(p.app.runtime(), "xdg-open", {url})) return armadel::Respuesta::fallo(SIN_NAVEGADOR);
  return armadel::Respuesta::nulo();
}

Contestacion zr_acceso_esperar(Peticion& p) {
  uint16_t puerto = p.args.entero_u16("puerto");
  // The wait runs on the blocking pool through responder_desde_bloqueante and is given
  // ACCESO_ESPERA_MAX; the return's text comes back as a single JSON string.
  return responder_desde_bloqueante(p, "no se pudo esperar la vuelta del acceso: ", [puerto] {
    auto vuelta = esperar_vuelta(escuchas_de_acceso(), puerto, ACCESO_ESPERA_MAX);
    if (!vuelta) return armadel::Respuesta::fallo(vuelta.error());
    std::string out;
    base::EscritorJson w(out);
    w.texto(vuelta.valor());
    return armadel::Respuesta::ok(std::move(out));
  });
}

}  // namespace zurvo
