#pragma once

// Plain byte-at-a-time reader and profiler, written straight from the state
// table and the accumulator rules, with no fast path: the yardstick for
// LectorCsv.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nucleo/csv.hpp"

namespace referencia {

std::string decodificar(const std::string& bytes);  // lossy UTF-8, one position at a time
std::string recortar(const std::string& s);
std::optional<double> numero(const std::string& v);  // pattern, then strtod

struct Acumulador {
  std::string nombre;
  std::set<std::string> distintos;
  uint64_t n = 0, faltantes = 0, numericos = 0, presentes = 0, k = 0;
  double media = 0, m2 = 0, suma = 0;
  double min = __builtin_inf(), max = -__builtin_inf();
  bool unicos_exactos = true;
};

class Lector {
 public:
  Lector(uint8_t separador, uint64_t muestra_max) : separador_(separador), muestra_max_(muestra_max) {}
  void empujar_byte(uint8_t b);
  std::optional<std::string> tomar_error();
  base::Resultado<nucleo::TablaLeida> perfilar_columnas(uint64_t bytes, unsigned __int128 ms);

 private:
  void cerrar_campo();
  void cerrar_registro();
  void actualizar(Acumulador& a, const std::string& v);

  uint8_t separador_;
  uint64_t muestra_max_;
  std::string campo_;
  std::vector<std::string> registro_actual_;
  std::vector<std::string> cabecera_;
  std::vector<Acumulador> acumuladores_;
  std::vector<std::vector<std::string>> muestra_;
  std::optional<std::string> error_pendiente_;
  uint64_t filas_ = 0, registros_ = 0;
  bool en_comillas_ = false, comilla_pendiente_ = false, con_cabecera_ = false;
};

}  // namespace referencia
