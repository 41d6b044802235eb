#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv_interno.hpp"

namespace nucleo {

// The reader's state. The byte machine's three states are carried as the
// parity of quotes seen since the last record end: a separator or LF is
// structural only at even parity, and every field starts outside quotes, so
// a field's content follows from its raw byte range alone.
struct LectorCsv::Estado {
  uint8_t separador;
  uint64_t muestra_max;
  OpcionesLector opciones;

  std::optional<std::string> error_pendiente;
  uint64_t filas = 0;
  uint64_t registros = 0;
  bool con_cabecera = false;
  std::vector<std::string> cabecera;
  std::vector<interno::AcumuladorColumna> acumuladores;
  std::unique_ptr<interno::Distribuidor> distribuidor;

  // Block scanner. Offsets in Campo and below are batch offsets: the byte at
  // index i of the block being scanned is at batch offset i + desplazamiento
  // (mod 2^64). Bytes of the block before `copiado` are already in lote.bytes.
  interno::Lote lote;
  const uint8_t* bloque = nullptr;
  size_t largo_bloque = 0;
  size_t copiado = 0;
  uint64_t desplazamiento = 0;
  bool impar = false;             // odd number of quotes in the current record
  bool campo_con_comillas = false;
  uint64_t inicio_campo = 0;      // batch offset
  uint64_t inicio_registro = 0;   // batch offset
  uint64_t primer_campo = 0;      // index in lote.campos of the record's first field
  uint64_t campos_registro = 0;   // fields ended in the current record
  size_t columnas = 0;
  size_t campos_max_lote = 0;

  Estado(uint8_t sep, uint64_t mm, const OpcionesLector& o) : separador(sep), muestra_max(mm), opciones(o) {}

  void escanear(const uint8_t* datos, size_t n);
  // Room for `n` more fields in lote.campos.
  void asegurar_campos(uint64_t n) {
    if (lote.campos.size() - lote.usados < n) lote.campos.resize(std::max<size_t>(lote.usados + n, 2 * lote.campos.size()));
  }
  void cerrar_campo(size_t p, bool comillas);
  bool cerrar_registro(size_t p);
  void tomar_cabecera(size_t p);
  bool registro_en_blanco(size_t p, uint64_t almacenados);
  void materializar(size_t hasta);
  void cortar_lote(size_t p);
  void descartar_registro(size_t p);
  // Field k of the current record, once its bytes are in lote.bytes.
  uint64_t inicio_de(uint64_t k) const { return k == 0 ? inicio_registro : lote.campos[primer_campo + k - 1].final() + 1; }
  std::string_view crudo(uint64_t k) const {
    const uint64_t ini = inicio_de(k);
    return {reinterpret_cast<const char*>(lote.bytes.data()) + ini, lote.campos[primer_campo + k].final() - ini};
  }
  // The finishing step's steps 1 and 2; false when the bytes ended inside quotes.
  bool cerrar_final();
};

}  // namespace nucleo
