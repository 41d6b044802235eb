/*
 * Front of the CSV reader: it builds the reader state, feeds it blocks, hands out any error the
 * scan left pending, and at the end turns the state into a profiled table. Blocks go to
 * Estado::escanear until an error is pending. perfilar_columnas then closes the last record,
 * publishes the final batch and ends the distributor, counts each column's sample values across
 * threads, and assembles a TablaLeida. The reader is moved into perfilar_columnas, so that call is
 * its last.
 */
#include "nucleo/csv.hpp"

#include <atomic>
#include <thread>

#include "base/paralelo.hpp"
#include "csv_estado.hpp"

namespace nucleo {

namespace {

constexpr const char* FIN_EN_COMILLAS = "El CSV termina dentro de un campo entrecomillado.";
constexpr const char* ARCHIVO_VACIO = "El archivo está vacío.";

}  // namespace

LectorCsv::LectorCsv(std::unique_ptr<Estado> e) : e_(std::move(e)) {}
LectorCsv::LectorCsv(LectorCsv&&) noexcept = default;
LectorCsv& LectorCsv::operator=(LectorCsv&&) noexcept = default;
LectorCsv::~LectorCsv() = default;

LectorCsv LectorCsv::nuevo(uint8_t separador, uint64_t muestra_max) {
  return nuevo(separador, muestra_max, OpcionesLector{});
}

LectorCsv LectorCsv::nuevo(uint8_t separador, uint64_t muestra_max, const OpcionesLector& opciones) {
  return nuevo(separador, muestra_max, opciones, {});
}

LectorCsv LectorCsv::nuevo(uint8_t separador, uint64_t muestra_max, const OpcionesLector& opciones,
                           AlLlenarMuestra al_llenar_muestra) {
  OpcionesLector o = opciones;
  // A zero batch bound is taken as one.
  if (o.lote_filas == 0) o.lote_filas = 1;
  if (o.lote_bytes == 0) o.lote_bytes = 1;
  auto e = std::make_unique<Estado>(separador, muestra_max, o);
  e->al_llenar_muestra = std::move(al_llenar_muestra);
  return LectorCsv(std::move(e));
}

void LectorCsv::empujar_bloque(std::span<const uint8_t> bloque) {
  // Once an error is pending, later blocks are ignored until tomar_error clears it; an empty block
  // has nothing to scan.
  if (e_->error_pendiente || bloque.empty()) return;
  e_->escanear(bloque.data(), bloque.size());
}

// Moves the pending error out and clears it, so a second call right after returns nothing.
std::optional<std::string> LectorCsv::tomar_error() {
  std::optional<std::string> e = std::move(e_->error_pendiente);
  e_->error_pendiente.reset();
  return e;
}

base::Resultado<TablaLeida> LectorCsv::perfilar_columnas(uint64_t bytes, unsigned __int128 ms) && {
  std::unique_ptr<Estado> e = std::move(e_);
  // The batches already handed over are worked through even when the end
  // fails, so every column whose sample they fill is reported full.
  auto fallo = [&](std::string mensaje) {
    if (e->distribuidor) e->distribuidor->terminar();
    return base::Resultado<TablaLeida>::fallo(std::move(mensaje));
  };
  // cerrar_final reports false when the data ends with an odd quote count, inside a quoted field.
  if (!e->cerrar_final()) return fallo(FIN_EN_COMILLAS);
  if (e->error_pendiente) return fallo(std::move(*e->error_pendiente));
  // No header was ever taken: the input held no record with a field or byte in it.
  if (!e->con_cabecera) return base::Resultado<TablaLeida>::fallo(ARCHIVO_VACIO);

  // The final batch's first row is the rows counted so far minus those still in it: 1000 rows with
  // 40 pending gives 960.
  e->lote.primera_fila = e->filas - e->lote.filas;
  e->distribuidor->publicar(std::move(e->lote), true);
  // The distributor is ended and released before the accumulators are read below.
  e->distribuidor->terminar();
  e->distribuidor.reset();

  // The sample's distinct values, column by column; on every core when
  // there are many.
  auto& acumuladores = e->acumuladores;
  uint64_t en_muestra = 0;
  for (const auto& a : acumuladores) en_muestra += a.muestra.size();
  // Fewer than 65,536 sample values in all are counted on this thread alone; otherwise
  // opciones.hilos threads, 0 meaning one per hardware thread and never fewer than one.
  unsigned hilos = en_muestra < (uint64_t{1} << 16) ? 1 : e->opciones.hilos;
  if (hilos == 0) hilos = std::max(1u, std::thread::hardware_concurrency());
  // Columns are handed out one at a time through a shared counter, so a thread done with a short
  // column takes the next; each thread has its own scratch set.
  std::atomic<size_t> siguiente{0};
  base::en_paralelo(
      hilos,
      [&](size_t) {
        interno::ConjuntoDistintos aparte;
        for (size_t j; (j = siguiente++) < acumuladores.size();) acumuladores[j].contar_distintos_de_la_muestra(aparte);
      },
      hilos);

  TablaLeida t;
  t.separador = e->separador;
  t.filas = e->filas;
  // The smaller of rows and cap: 500 rows with a cap of 100 gives 100, and muestreada is true.
  t.filasMuestra = std::min(e->filas, e->muestra_max);
  t.muestreada = t.filasMuestra < t.filas;
  const size_t columnas = e->acumuladores.size();
  t.columnas.reserve(columnas);
  t.perfil.reserve(columnas);
  for (auto& a : e->acumuladores) {
    t.perfil.push_back(a.perfil());
    t.columnas.push_back({a.nombre, std::move(a.muestra)});
  }
  t.bytes = bytes;
  t.ms = ms;
  return t;
}

}  // namespace nucleo
