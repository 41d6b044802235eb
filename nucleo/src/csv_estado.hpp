#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv_interno.hpp"

namespace nucleo {

// The reader's state on the feeding thread. The byte machine's three states
// are carried as the parity of quotes in the current record: a separator or
// LF is structural only at even parity. This thread only finds where records
// end and how many fields they have (a popcount of structural separators);
// accepted records are copied into a batch, and splitting them into fields
// is left to the pipeline (interno::dividir_lote), since a batch starts at a
// record start and so can be split on its own.
struct LectorCsv::Estado {
  uint8_t separador;
  uint64_t muestra_max;
  OpcionesLector opciones;
  AlLlenarMuestra al_llenar_muestra;

  std::optional<std::string> error_pendiente;
  uint64_t filas = 0;
  uint64_t registros = 0;
  bool con_cabecera = false;
  std::vector<std::string> cabecera;
  std::vector<interno::AcumuladorColumna> acumuladores;
  std::unique_ptr<interno::Distribuidor> distribuidor;

  // Block scanner. Offsets below are batch offsets: the byte at index i of
  // the block being scanned is at batch offset i + desplazamiento (mod 2^64).
  // Bytes of the block before `copiado` are already in lote.bytes.
  interno::Lote lote;
  const uint8_t* bloque = nullptr;
  size_t largo_bloque = 0;
  size_t copiado = 0;
  uint64_t desplazamiento = 0;
  bool impar = false;            // odd number of quotes in the current record
  uint64_t inicio_registro = 0;  // batch offset of the current record
  uint64_t separadores = 0;      // structural separators in the current record
  bool firme = false;            // the current record holds a firm byte (firmes64)
  size_t columnas = 0;

  Estado(uint8_t sep, uint64_t mm, const OpcionesLector& o) : separador(sep), muestra_max(mm), opciones(o) {}

  void escanear(const uint8_t* datos, size_t n);
  // End of the record whose LF is at block index p, with n fields.
  bool cerrar_registro(size_t p, uint64_t n);
  // Counts in a data record known to be neither blank nor too long (its
  // `registros` already counted).
  void aceptar_registro(size_t p, uint64_t n);
  bool lote_lleno() const;
  void tomar_cabecera(const std::vector<std::string>& crudos);
  bool registro_en_blanco(size_t p);
  void materializar(size_t hasta);
  void cortar_lote(size_t p);
  void descartar_registro(size_t p);
  uint8_t byte_en(uint64_t off) const {
    return off < lote.bytes.size() ? lote.bytes[off] : bloque[off - desplazamiento];
  }
  // The finishing step's steps 1 and 2; false when the bytes ended inside quotes.
  bool cerrar_final();
};

}  // namespace nucleo
