// Provider keys in the system keychain: whether it is there, and storing,
// reading and removing one provider's key.

#include <array>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/texto.hpp"
#include "llavero_secreto.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

// The service name shared by every entry. entrada_llavero also builds each entry's label from it.
constexpr std::string_view SERVICIO = "Zurvo";
// The closed list of provider ids. validar_proveedor, the refusal text and zr_llavero's reply all
// walk it in this order.
constexpr std::array<std::string_view, 4> PROVEEDORES = {"anthropic", "gemini", "openai", "deepseek"};
// Measured in bytes on the key after trimming, not on the raw argument.
constexpr std::size_t CLAVE_MAX = 1024;

constexpr const char* CLAVE_VACIA = "Una clave vacía no se guarda: para quitarla está `zr_clave_borrar`.";

std::string proveedor_desconocido(std::string_view dado) {
  std::string lista;
  // The ids are joined with ", " in list order, so any unknown name gets all four ids listed back.
  for (auto id : PROVEEDORES) {
    if (!lista.empty()) lista += ", ";
    lista += id;
  }
  return "«" + std::string(dado) + "» no es un proveedor de Zurvo: el llavero sólo guarda las claves de " + lista + ".";
}

std::string clave_demasiado_larga(std::size_t bytes) {
  return "Esa clave tiene " + std::to_string(bytes) + " caracteres y el tope son " + std::to_string(CLAVE_MAX) +
         ": el llavero guarda credenciales, no datos.";
}

// Nothing when the text is one of the provider ids byte for byte; the refusal otherwise.
std::optional<std::string> validar_proveedor(std::string_view proveedor) {
  for (auto id : PROVEEDORES) {
    // The comparison is exact and case-sensitive. An id in other case or with surrounding spaces
    // is refused, because only the key is trimmed.
    if (proveedor == id) return std::nullopt;
  }
  return proveedor_desconocido(proveedor);
}

// Names the provider's entry; touches nothing.
base::Resultado<EntradaLlavero> entrada_llavero(std::string_view proveedor) {
  // The entry is made of the service, the provider id and a label of the form "<service>: clave de
  // <id>".
  std::string id(proveedor);
  return EntradaLlavero{std::string(SERVICIO), id, std::string(SERVICIO) + ": clave de " + id};
}

}  // namespace

// Answers without any keychain call. disponible is always true and motivo always null, followed by
// the ids and the service name.
Contestacion zr_llavero(Peticion&) {
  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("disponible");
  w.booleano(true);
  w.clave("motivo");
  w.nulo();
  w.clave("proveedores");
  w.empezar_lista();
  for (auto id : PROVEEDORES) w.texto(id);
  w.terminar_lista();
  w.clave("servicio");
  w.texto(SERVICIO);
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

Contestacion zr_clave_guardar(Peticion& p) {
  std::string proveedor = p.args.texto("proveedor");
  std::string valor = p.args.texto("valor");
  if (auto m = validar_proveedor(proveedor)) return armadel::Respuesta::fallo(*m);
  // Emptiness and the size cap are judged after base::recortar, so a value made only of what it
  // trims is refused as empty.
  std::string_view clave = base::recortar(valor);
  if (clave.empty()) return armadel::Respuesta::fallo(CLAVE_VACIA);
  if (clave.size() > CLAVE_MAX) return armadel::Respuesta::fallo(clave_demasiado_larga(clave.size()));
  auto entrada = entrada_llavero(proveedor);
  if (!entrada) return armadel::Respuesta::fallo(entrada.error());
  // The trimmed text is what gets stored, not the raw argument.
  if (auto hecho = fijar_texto(entrada.valor(), clave); !hecho) return armadel::Respuesta::fallo(hecho.error());
  return armadel::Respuesta::nulo();
}

Contestacion zr_clave_leer(Peticion& p) {
  std::string proveedor = p.args.texto("proveedor");
  if (auto m = validar_proveedor(proveedor)) return armadel::Respuesta::fallo(*m);
  auto entrada = entrada_llavero(proveedor);
  if (!entrada) return armadel::Respuesta::fallo(entrada.error());
  auto leido = leer_texto(entrada.valor());
  if (!leido) return armadel::Respuesta::fallo(leido.error());
  // A successful read with no value means there is no entry. That answers null instead of failing.
  if (!leido.valor()) return armadel::Respuesta::nulo();
  std::string out;
  base::EscritorJson w(out);
  w.texto(*leido.valor());
  return armadel::Respuesta::ok(std::move(out));
}

Contestacion zr_clave_borrar(Peticion& p) {
  std::string proveedor = p.args.texto("proveedor");
  if (auto m = validar_proveedor(proveedor)) return armadel::Respuesta::fallo(*m);
  auto entrada = entrada_llavero(proveedor);
  if (!entrada) return armadel::Respuesta::fallo(entrada.error());
  // Errors from borrar_entrada are passed through unchanged.
  if (auto hecho = borrar_entrada(entrada.valor()); !hecho) return armadel::Respuesta::fallo(hecho.error());
  return armadel::Respuesta::nulo();
}

}  // namespace zurvo
