// The loopback sign-in return's request reading against its rules written out
// plainly: valid UTF-8, the first line without its LF and one CR, pieces split
// at every single space, "GET", a target "/acceso?" with a query of 1 to
// 16,384 bytes of the query characters. The input is tried as a whole request
// and as the query of an otherwise well-formed one.

#include <string>
#include <vector>

#include "consulta_de_acceso.hpp"
#include "exigir.hpp"
#include "referencia.hpp"

namespace {

bool caracter_de_consulta(unsigned char c) {
  static const std::string SIGNOS = "%&+-.=_~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         SIGNOS.find(static_cast<char>(c)) != std::string::npos;
}

std::optional<std::string> consulta_simple(const std::string& peticion) {
  if (peticion.empty() || referencia::decodificar(peticion) != peticion) return std::nullopt;
  size_t lf = peticion.find('\n');
  std::string linea = peticion.substr(0, lf);
  if (lf != std::string::npos && !linea.empty() && linea.back() == '\r') linea.pop_back();
  std::vector<std::string> piezas(1);
  for (char c : linea) {
    if (c == ' ')
      piezas.emplace_back();
    else
      piezas.back() += c;
  }
  if (piezas.size() < 2 || piezas[0] != "GET") return std::nullopt;
  const std::string& objetivo = piezas[1];
  if (objetivo.rfind("/acceso?", 0) != 0 || objetivo.size() < 9 || objetivo.size() > 16392) return std::nullopt;
  std::string consulta = objetivo.substr(8);
  for (unsigned char c : consulta)
    if (!caracter_de_consulta(c)) return std::nullopt;
  return consulta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  std::string bytes(reinterpret_cast<const char*>(datos), tam);

  bool valida = true;
  for (unsigned char c : bytes) valida = valida && caracter_de_consulta(c);
  EXIGIR(zurvo::consulta_valida(bytes) == valida);

  for (const std::string& peticion : {bytes, "GET /acceso?" + bytes + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}) {
    auto obtenida = zurvo::consulta_de(peticion);
    EXIGIR(obtenida == consulta_simple(peticion));
  }
  return 0;
}
