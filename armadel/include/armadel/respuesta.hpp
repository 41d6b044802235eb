#pragma once
// One reply to one call: a JSON value, or one message string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace armadel {

// A value of a successful reply whose text went to the page ahead of the reply
// (Llamada::adelantar): its number, and the bytes [desde, hasta) it fills in the
// reply's text. The page checks that those bytes are the same and otherwise
// reads the reply as it is.
struct PiezaAdelantada {
  uint64_t numero = 0;
  std::size_t desde = 0;
  std::size_t hasta = 0;
};

class Respuesta {
 public:
  static Respuesta ok(std::string json) { return Respuesta(true, std::move(json)); }
  // The text is the whole reply, pieces included, for the channels that take none ahead.
  static Respuesta ok(std::string json, std::vector<PiezaAdelantada> piezas) {
    Respuesta r(true, std::move(json));
    r.piezas_ = std::move(piezas);
    return r;
  }
  static Respuesta nulo() { return Respuesta(true, "null"); }
  static Respuesta fallo(std::string mensaje) { return Respuesta(false, std::move(mensaje)); }

  bool es_ok() const { return ok_; }
  // The JSON text of a success, or the plain message of a failure.
  const std::string& contenido() const { return contenido_; }
  std::string tomar_contenido() { return std::move(contenido_); }
  const std::vector<PiezaAdelantada>& piezas() const { return piezas_; }

 private:
  Respuesta(bool ok, std::string contenido) : ok_(ok), contenido_(std::move(contenido)) {}
  bool ok_;
  std::string contenido_;
  std::vector<PiezaAdelantada> piezas_;
};

}  // namespace armadel
