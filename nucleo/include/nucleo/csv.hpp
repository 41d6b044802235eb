#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/memoria.hpp"
#include "base/resultado.hpp"

namespace nucleo {

// Most distinct values kept per column.
inline constexpr uint64_t DISTINTOS_MAX = 200000;

// Memory for sample values: large blocks, filled front to back and given back
// together. Not shared between writers; a column's values may live in the
// blocks of a store that other columns' values share.
class AlmacenTextos;

// The values of one column of the sample, in runs: each run's values lie back
// to back in a store's block, with where each ends as a 16-bit offset from
// the run's start (a value longer than a run can hold has a run of its own).
// No allocation per value; the store's large blocks are in huge pages, since
// they are filled as the file is read. Copies share the stored values, which
// are never changed.
class ValoresMuestra {
 public:
  // A run: values primero .. primero + n - 1, at `bytes`; value k of the run
  // ends at fines[k] (value 0 starts at 0), or, with no fines, the run is
  // one value of `largo` bytes.
  struct Tramo {
    uint64_t primero = 0;
    const char* bytes = nullptr;
    const uint16_t* fines = nullptr;
    uint32_t n = 0;
    uint64_t largo = 0;  // bytes of the run

    uint64_t inicio(size_t k) const { return k == 0 ? 0 : fines[k - 1]; }
    uint64_t fin(size_t k) const { return fines ? fines[k] : largo; }
    std::string_view operator[](size_t k) const { return {bytes + inicio(k), fin(k) - inicio(k)}; }
  };
  static constexpr uint64_t TRAMO_MAX = UINT16_MAX;  // bytes of a run of several values

  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const ValoresMuestra* v, size_t t, size_t k) : v_(v), t_(t), k_(k) {}
    std::string_view operator*() const { return v_->tramos_[t_][k_]; }
    const_iterator& operator++() {
      if (++k_ == v_->tramos_[t_].n) ++t_, k_ = 0;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator t = *this;
      ++*this;
      return t;
    }
    bool operator==(const const_iterator& o) const { return t_ == o.t_ && k_ == o.k_; }

   private:
    const ValoresMuestra* v_ = nullptr;
    size_t t_ = 0;
    size_t k_ = 0;
  };

  ValoresMuestra() = default;
  ValoresMuestra(std::initializer_list<std::string_view> vs) {
    for (std::string_view v : vs) push_back(v);
  }
  // A copy or a moved-to value shares the runs, and grows in a store of its own.
  ValoresMuestra(const ValoresMuestra& o) : tramos_(o.tramos_), n_(o.n_), bytes_(o.bytes_), almacenes_(o.almacenes_) {}
  ValoresMuestra(ValoresMuestra&& o) noexcept
      : tramos_(std::move(o.tramos_)), n_(o.n_), bytes_(o.bytes_), almacenes_(std::move(o.almacenes_)) {
    o.soltar();
  }
  ValoresMuestra& operator=(const ValoresMuestra& o) {
    if (this != &o) *this = ValoresMuestra(o);
    return *this;
  }
  ValoresMuestra& operator=(ValoresMuestra&& o) noexcept {
    if (this != &o) {
      tramos_ = std::move(o.tramos_);
      n_ = o.n_;
      bytes_ = o.bytes_;
      almacenes_ = std::move(o.almacenes_);
      abierto_ = {};
      o.soltar();
    }
    return *this;
  }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::string_view operator[](size_t i) const;
  std::string_view at(size_t i) const {
    if (i >= size()) throw std::out_of_range("ValoresMuestra::at");
    return (*this)[i];
  }
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, tramos_.size(), 0}; }

  void push_back(std::string_view v);
  // Appends values stored back to back in `bytes`, value i ending at
  // fines[i], keeping them in `almacen`.
  void anadir(const std::shared_ptr<AlmacenTextos>& almacen, std::string_view bytes, std::span<const uint64_t> fines);

  // Appends values one at a time straight into runs of `almacen`, which
  // nothing else may take memory from while the writer lives; its last run
  // is closed (and the room it did not use given back) when it goes.
  class Escritor {
   public:
    Escritor(ValoresMuestra& valores, const std::shared_ptr<AlmacenTextos>& almacen);
    Escritor(const Escritor&) = delete;
    Escritor& operator=(const Escritor&) = delete;
    ~Escritor() { cerrar(); }
    void anadir(std::string_view v);

   private:
    static constexpr uint32_t VALORES = 4096;  // most values of a run
    void cerrar();
    ValoresMuestra& v_;
    AlmacenTextos& almacen_;
    char* bytes_ = nullptr;  // the open run, with room for cabe_ bytes
    uint64_t largo_ = 0;
    uint64_t cabe_ = 0;
    uint32_t n_ = 0;
    uint16_t fines_[VALORES];
  };

  std::span<const Tramo> tramos() const { return tramos_; }
  // Bytes of all the values.
  uint64_t bytes() const { return bytes_; }

  friend bool operator==(const ValoresMuestra& a, const ValoresMuestra& b) {
    if (a.size() != b.size()) return false;
    return std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const ValoresMuestra& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    size_t i = 0;
    for (std::string_view v : a)
      if (v != b[i++]) return false;
    return true;
  }

 private:
  // The run push_back fills, in a store only this value writes to: room for
  // `valores` more ends and `bytes` more bytes past its last value.
  struct Abierto {
    std::shared_ptr<AlmacenTextos> almacen;
    uint16_t* fines = nullptr;
    char* bytes = nullptr;
    uint32_t valores = 0;
    uint64_t resto = 0;
  };
  void soltar() noexcept {
    tramos_.clear();
    n_ = 0;
    bytes_ = 0;
    almacenes_.clear();
    abierto_ = {};
  }
  void usar(const std::shared_ptr<AlmacenTextos>& almacen);

  std::vector<Tramo> tramos_;
  uint64_t n_ = 0;
  uint64_t bytes_ = 0;
  // The stores the runs live in: usually just the one of the column's group.
  std::vector<std::shared_ptr<AlmacenTextos>> almacenes_;
  Abierto abierto_;
};

struct Columna {
  std::string nombre;
  ValoresMuestra valores;
};

struct PerfilColumna {
  std::string nombre;
  uint64_t n = 0;
  uint64_t faltantes = 0;
  double propFaltantes = 0.0;
  uint64_t unicos = 0;
  bool unicosExactos = true;
  std::string tipo;
  uint64_t numericos = 0;
  std::optional<double> media;
  std::optional<double> sd;
  std::optional<double> varianza;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> suma;
};

struct TablaLeida {
  uint8_t separador = ',';
  uint64_t filas = 0;
  uint64_t filasMuestra = 0;
  bool muestreada = false;
  std::vector<Columna> columnas;
  std::vector<PerfilColumna> perfil;
  uint64_t bytes = 0;
  unsigned __int128 ms = 0;
};

// Called once for each column whose sample is full (muestra_max values, never
// changed again), as soon as it is, from whichever reader thread filled it;
// calls for different columns may run at the same time. The batch that fills
// the sample reaches every column, even when the finishing step then fails
// (an input cut inside a quoted field).
using AlLlenarMuestra = std::function<void(size_t columna, const ValoresMuestra& valores)>;

// Tuning of the reader's internal pipeline. Results never depend on it.
struct OpcionesLector {
  // Threads that run the column accumulators: 0 picks one per spare core,
  // started once 256 KiB have been read; 1 runs them on the feeding
  // thread.
  unsigned hilos = 0;
  // A batch of records is handed to the accumulators once it holds this many
  // bytes or records.
  size_t lote_bytes = size_t{1} << 20;
  size_t lote_filas = 65536;
};

// Streaming delimited-text reader and column profiler. Fed the bytes of a file
// in order, in blocks of any size; the result is the same as feeding them one
// byte at a time through the quoting state machine. Used from one thread at a
// time; it runs the per-column work on threads of its own (OpcionesLector),
// started with the first full batch and joined by perfilar_columnas or the
// destructor. Memory: the header, the current record, the sample, the distinct
// sets and at most a few batches of about 1 MiB in flight.
class LectorCsv {
 public:
  static LectorCsv nuevo(uint8_t separador, uint64_t muestra_max);
  static LectorCsv nuevo(uint8_t separador, uint64_t muestra_max, const OpcionesLector& opciones);
  // al_llenar_muestra lets the caller use each column's sample before the file ends.
  static LectorCsv nuevo(uint8_t separador, uint64_t muestra_max, const OpcionesLector& opciones,
                         AlLlenarMuestra al_llenar_muestra);

  LectorCsv(LectorCsv&&) noexcept;
  LectorCsv& operator=(LectorCsv&&) noexcept;
  ~LectorCsv();

  void empujar_byte(uint8_t b) { empujar_bloque(std::span<const uint8_t>(&b, 1)); }
  void empujar_bloque(std::span<const uint8_t> bloque);
  void empujar_bloque(std::string_view bloque) {
    empujar_bloque(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bloque.data()), bloque.size()));
  }

  // Takes the pending error out of the reader, if any.
  std::optional<std::string> tomar_error();

  // The finishing step, called once after the last byte: the table and
  // profile (`bytes` and `ms` returned unchanged), or one of the reader's
  // messages. Consumes the reader.
  base::Resultado<TablaLeida> perfilar_columnas(uint64_t bytes, unsigned __int128 ms) &&;

  struct Estado;

 private:
  explicit LectorCsv(std::unique_ptr<Estado> e);
  std::unique_ptr<Estado> e_;
};

// "", "NA", "NaN", "N/A" and "null", case-sensitive.
bool es_faltante(std::string_view v);

// The numeric test: the decimal pattern, then a correctly rounded conversion
// that must be finite.
std::optional<double> es_numero(std::string_view v);

// Where a piece of JSON text lies in the writer's output: bytes [desde, hasta).
struct TramoJson {
  size_t desde = 0;
  size_t hasta = 0;
};

// The `tabla` object, keys in ascending order at every level. With
// `valores_en`, also where each column's `valores` list was written.
void escribir_tabla_json(base::EscritorJson& w, const TablaLeida& t, std::vector<TramoJson>* valores_en = nullptr);
// The same, letting each column's sample go as soon as its list is written,
// so that the table and its JSON are not both held whole.
void escribir_tabla_json(base::EscritorJson& w, TablaLeida&& t, std::vector<TramoJson>* valores_en = nullptr);
// One column's `valores` list, as the table writes it.
void escribir_valores_json(base::EscritorJson& w, const ValoresMuestra& valores);
void escribir_perfil_json(base::EscritorJson& w, const PerfilColumna& p);

// The separator of the first record of the head (byte-order mark excluded):
// the most frequent of , ; TAB | outside quotes, ties to the earlier one.
uint8_t detectar_separador(std::span<const uint8_t> cabeza);

// The streaming read of a delimited file (pass 2 of the open).
inline constexpr size_t CABEZA_APERTURA = 65536;   // read before the separator is chosen
inline constexpr size_t BUFFER_APERTURA = 262144;  // the read buffer, and each block request

// Where the bytes come from: fills up to n bytes at `destino` and returns the
// count (0 at the end), or the read's error text. The caller owns the I/O.
using FuenteDeBytes = std::function<base::Resultado<size_t>(uint8_t* destino, size_t n)>;

struct OpcionesApertura {
  uint64_t muestra_max = 200000;
  std::optional<uint8_t> separador;  // detected from the head when absent
  OpcionesLector lector;
  AlLlenarMuestra al_llenar_muestra;  // see LectorCsv::nuevo
};

// Reads the head, skips a byte-order mark, chooses the separator, then reads
// blocks, every request through one read buffer, normalising line ends and
// feeding the reader; stops at the first read error or pending reader error.
// Calls progreso(bytes read so far) after the head and after each block.
// `ms` covers this reading (from the call to the end of the file); the
// finishing step is called with `bytes`.
base::Resultado<TablaLeida> leer_delimitado(const FuenteDeBytes& fuente, uint64_t bytes,
                                            const OpcionesApertura& opciones,
                                            const std::function<void(uint64_t)>& progreso);

}  // namespace nucleo
