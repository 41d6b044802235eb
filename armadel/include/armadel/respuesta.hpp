#pragma once
// One reply to one call: a JSON value, or one message string.

#include <string>
#include <utility>

namespace armadel {

class Respuesta {
 public:
  static Respuesta ok(std::string json) { return Respuesta(true, std::move(json)); }
  static Respuesta nulo() { return Respuesta(true, "null"); }
  static Respuesta fallo(std::string mensaje) { return Respuesta(false, std::move(mensaje)); }

  bool es_ok() const { return ok_; }
  // The JSON text of a success, or the plain message of a failure.
  const std::string& contenido() const { return contenido_; }
  std::string tomar_contenido() { return std::move(contenido_); }

 private:
  Respuesta(bool ok, std::string contenido) : ok_(ok), contenido_(std::move(contenido)) {}
  bool ok_;
  std::string contenido_;
};

}  // namespace armadel
