/*
 * Builds the whole HTTP/1.1 answer for the browser's sign-in return: a status line, fixed headers
 * that forbid caching, referrers and any loaded content, then one of two fixed HTML pages.
 */
#include "paginas_de_acceso.hpp"

#include <string_view>

namespace zurvo {

namespace {

constexpr std::string_view PAGINA_LISTO =
    "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Zurvo</title><body><h1>Listo</h1>"
    "<p>Ya puedes cerrar esta pestaña y volver a Zurvo.</p>"
    "<p lang=\"en\">Done. You can close this tab and go back to Zurvo.</p></body></html>";
constexpr std::string_view PAGINA_VACIA = "<!doctype html><html><meta charset=\"utf-8\"><title>Zurvo</title></html>";
// These asserts pin the page lengths in bytes, so editing either page's text means updating its
// number here.
static_assert(PAGINA_LISTO.size() == 229);
static_assert(PAGINA_VACIA.size() == 70);

}  // namespace

std::string respuesta_de_acceso(bool encontrada) {
  std::string_view estado = encontrada ? "200 OK" : "404 Not Found";
  std::string_view pagina = encontrada ? PAGINA_LISTO : PAGINA_VACIA;
  std::string r;
  // The 256 bytes exceed the status line plus headers, about 210 bytes, so the string is allocated
  // once.
  r.reserve(256 + pagina.size());
  r += "HTTP/1.1 ";
  r += estado;
  r += "\r\n";
  r += "Content-Type: text/html; charset=utf-8\r\n";
  r += "Cache-Control: no-store\r\n";
  r += "Referrer-Policy: no-referrer\r\n";
  r += "Content-Security-Policy: default-src 'none'\r\n";
  r += "Connection: close\r\n";
  // This is a byte count: the two-byte 'ñ' in the done page counts twice toward its 229.
  r += "Content-Length: " + std::to_string(pagina.size()) + "\r\n";
  r += "\r\n";
  r += pagina;
  return r;
}

}  // namespace zurvo
