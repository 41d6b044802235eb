/*
 * Extracts the query from the first line of a raw request, accepting only a GET whose target
 * starts with /acceso?. consulta_de requires the whole request to be UTF-8. It cuts out the first
 * line and drops its trailing CR, splits off the method and the target, and passes the query to
 * consulta_valida, which allows only the characters listed in the header.
 */
#include "consulta_de_acceso.hpp"

#include "base/texto.hpp"

namespace zurvo {

namespace {

constexpr std::string_view OBJETIVO = "/acceso?";

}  // namespace

bool consulta_valida(std::string_view consulta) {
  for (unsigned char c : consulta) {
    bool alfanumerico = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    bool signo = c == '%' || c == '&' || c == '+' || c == '-' || c == '.' || c == '=' || c == '_' || c == '~';
    if (!alfanumerico && !signo) return false;
  }
  return true;
}

std::optional<std::string> consulta_de(std::string_view peticion) {
  if (peticion.empty() || !base::es_utf8_valido(peticion)) return std::nullopt;
  std::string_view linea = peticion.substr(0, peticion.find('\n'));
  // A CR is dropped only when a newline ended the line, so a lone request ending in CR keeps it
  // and then fails consulta_valida.
  if (linea.size() < peticion.size() && !linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
  std::size_t fin_metodo = linea.find(' ');
  if (fin_metodo == std::string_view::npos || linea.substr(0, fin_metodo) != "GET") return std::nullopt;
  std::string_view objetivo = linea.substr(fin_metodo + 1);
  // Example: "GET /acceso?a=1 HTTP/1.1" gives the target "/acceso?a=1" and the query "a=1". With
  // two spaces after GET the target is empty and fails the prefix check.
  objetivo = objetivo.substr(0, objetivo.find(' '));
  if (objetivo.substr(0, OBJETIVO.size()) != OBJETIVO) return std::nullopt;
  std::string_view consulta = objetivo.substr(OBJETIVO.size());
  if (consulta.empty() || consulta.size() > ACCESO_CONSULTA_MAX || !consulta_valida(consulta)) return std::nullopt;
  return std::string(consulta);
}

}  // namespace zurvo
