#pragma once

// Internal pieces of the reader: the batch handed from the block scanner to
// the column accumulators, the distinct-value set, the accumulators and the
// thread pipeline that runs them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/memoria.hpp"
#include "csv_muestra.hpp"
#include "nucleo/csv.hpp"

namespace nucleo::interno {

// One field of a stored record: where its raw bytes end in the batch, still
// quoted. A field starts one byte after the field before it ends (the first
// of a batch at its start): after the separator, or after the LF that ended
// the record before. Eight bytes per field keep the splitter's stores and the
// accumulators' loads in cache.
struct Campo {
  static constexpr uint64_t CON_COMILLAS = uint64_t{1} << 63;
  uint64_t fin;  // batch offset, with CON_COMILLAS set when the range holds a quote

  uint64_t final() const { return fin & ~CON_COMILLAS; }
  bool comillas() const { return (fin & CON_COMILLAS) != 0; }
};

struct ParcialColumna;

// A run of accepted data records over a private copy of their bytes. The
// feeding thread fills `bytes` and `filas`; dividir_lote fills the fields,
// and each column's work on them goes to `parciales`.
struct Lote {
  std::vector<uint8_t> bytes;
  uint64_t filas = 0;
  uint64_t n_campos = 0;      // fields of those records, as the feeding thread counted them
  uint64_t primera_fila = 0;  // accepted records before this batch
  std::vector<Campo, base::AlocadorGrande<Campo>> campos;  // storage; the first `usados` are valid
  uint64_t usados = 0;
  // Record r is fields [primeros[r], primeros[r + 1]): at most one per
  // column; the columns a short record lacks read as "". Storage; the first
  // `filas` + 1 are valid.
  std::vector<uint64_t, base::AlocadorGrande<uint64_t>> primeros;
  std::vector<ParcialColumna> parciales;  // one per column
};

void dividir_lote(Lote& lote, uint8_t separador);

inline bool faltante(std::string_view v) {
  switch (v.size()) {
    case 0:
      return true;
    case 2:
      return v[0] == 'N' && v[1] == 'A';
    case 3:
      return v[0] == 'N' && ((v[1] == 'a' && v[2] == 'N') || (v[1] == '/' && v[2] == 'A'));
    case 4:
      return std::memcmp(v.data(), "null", 4) == 0;
    default:
      return false;
  }
}

// Removes the quoting of a field's raw bytes (the field starts outside quotes).
void desentrecomillar(std::string_view crudo, std::string& salida);

// The value of a field as the profile sees it: unquoted, lossy-decoded,
// trimmed. The view points into `crudo` or into one of the scratch strings.
inline std::string_view valor_de_campo(std::string_view crudo, bool comillas, std::string& sin_comillas,
                                       std::string& decodificado);

// The slow part of valor_de_campo: non-ASCII bytes, or white space at an end.
std::string_view decodificar_y_recortar(std::string_view v, std::string& decodificado);

inline uint64_t cargar64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline bool todo_ascii(const char* p, size_t n) {
  constexpr uint64_t ALTOS = 0x8080808080808080ull;
  if (n >= 8) {
    if (n <= 16) return ((cargar64(p) | cargar64(p + n - 8)) & ALTOS) == 0;
    uint64_t acumulado = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) acumulado |= cargar64(p + i);
    return ((acumulado | cargar64(p + n - 8)) & ALTOS) == 0;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return ((a | b) & 0x80808080u) == 0;
  }
  // One to three bytes: the first, the middle and the last cover them all.
  if (n == 0) return true;
  return ((static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n >> 1]) |
           static_cast<unsigned char>(p[n - 1])) &
          0x80) == 0;
}

inline bool es_blanco_ascii(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

__attribute__((always_inline)) inline std::string_view valor_de_campo(std::string_view crudo, bool comillas,
                                                                      std::string& sin_comillas,
                                                                      std::string& decodificado) {
  std::string_view v = crudo;
  if (comillas) {
    // A value wrapped in one pair of quotes with none inside is its middle.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"' &&
        std::memchr(v.data() + 1, '"', v.size() - 2) == nullptr) {
      v = v.substr(1, v.size() - 2);
    } else {
      desentrecomillar(crudo, sin_comillas);
      v = sin_comillas;
    }
  }
  if (v.empty()) return v;
  // Most values are ASCII with nothing to trim.
  auto a = static_cast<unsigned char>(v.front());
  auto z = static_cast<unsigned char>(v.back());
  if (!es_blanco_ascii(a) && !es_blanco_ascii(z) && todo_ascii(v.data(), v.size())) return v;
  return decodificar_y_recortar(v, decodificado);
}

namespace detalle_hash {

inline uint64_t mezclar(uint64_t a, uint64_t b) {
  unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

inline uint64_t cargar32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Equality of n bytes (n <= 16) with overlapping fixed-size loads.
inline bool iguales_cortos(const char* a, const char* b, size_t n) {
  if (n >= 8) return ((cargar64(a) ^ cargar64(b)) | (cargar64(a + n - 8) ^ cargar64(b + n - 8))) == 0;
  if (n >= 4) return ((cargar32(a) ^ cargar32(b)) | (cargar32(a + n - 4) ^ cargar32(b + n - 4))) == 0;
  if (n == 0) return true;
  // One to three bytes: the first, the middle and the last cover them all.
  return ((a[0] ^ b[0]) | (a[n >> 1] ^ b[n >> 1]) | (a[n - 1] ^ b[n - 1])) == 0;
}

constexpr uint64_t K0 = 0xa0761d6478bd642full;
constexpr uint64_t K1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t K2 = 0x8ebc6af09c88c6e3ull;

}  // namespace detalle_hash

// A multiply-fold hash. Short values, the common case, are read with two
// overlapping loads instead of a byte loop or a variable-length copy.
inline uint64_t hash_texto(std::string_view v) {
  using namespace detalle_hash;
  const char* p = v.data();
  size_t n = v.size();
  uint64_t h = K0 ^ (n * K1);
  while (n > 16) {
    h = mezclar(cargar64(p) ^ K1, cargar64(p + 8) ^ h);
    p += 16;
    n -= 16;
  }
  uint64_t a, b;
  if (n >= 8) {
    a = cargar64(p);
    b = cargar64(p + n - 8);
  } else if (n >= 4) {
    a = cargar32(p);
    b = cargar32(p + n - 4);
  } else if (n > 0) {
    a = (uint64_t{static_cast<uint8_t>(p[0])} << 16) | (uint64_t{static_cast<uint8_t>(p[n >> 1])} << 8) |
        static_cast<uint8_t>(p[n - 1]);
    b = 0;
  } else {
    a = b = 0;
  }
  return mezclar(a ^ K2 ^ h, b ^ K1) ^ h;
}

// 32 bytes. A slot also keeps the numeric test's outcome for its value, so
// a repeated value is not parsed again.
struct RanuraDistinto {
  static constexpr size_t CORTO = 16;
  static constexpr uint32_t NUMERICO = uint32_t{1} << 31;
  static constexpr uint32_t FUERA = NUMERICO - 1;  // a longer value, kept elsewhere
  uint32_t etiqueta;                               // high half of the hash with bit 0 set; 0 marks an empty slot
  uint32_t largo_y_marca;                          // length up to CORTO, or FUERA; NUMERICO when the value is a number
  union {
    char corto[CORTO];
    struct {
      const char* datos;  // in the set's store, or where its caller keeps it
      uint64_t largo;
    } fuera;
  };
  double numero;

  uint64_t largo() const {
    uint32_t l = largo_y_marca & ~NUMERICO;
    return l == FUERA ? fuera.largo : l;
  }
  std::string_view valor() const {
    return largo() <= CORTO ? std::string_view(corto, largo()) : std::string_view(fuera.datos, fuera.largo);
  }
  std::optional<double> como_numero() const {
    if (largo_y_marca & NUMERICO) return numero;
    return std::nullopt;
  }
};

static_assert(sizeof(RanuraDistinto) == 32);

struct LiberarRanuras {
  size_t bytes = 0;
  void operator()(RanuraDistinto* r) const;
};

// Set of distinct strings with exact equality, at most DISTINTOS_MAX members.
// Open addressing over 32-byte slots that hold the full hash and, for values
// of up to 16 bytes, the value itself: a lookup touches one slot run and no
// other memory. Large tables ask for huge pages, since the probes are random.
class ConjuntoDistintos {
 public:
  ConjuntoDistintos() = default;
  ConjuntoDistintos(ConjuntoDistintos&&) noexcept = default;
  ConjuntoDistintos& operator=(ConjuntoDistintos&&) noexcept = default;

  struct Busqueda {
    const RanuraDistinto* encontrada;  // null when v is absent
    uint64_t libre;                    // where v would go
  };
  // `h` is hash_texto(v).
  Busqueda buscar(std::string_view v, uint64_t h) const {
    if (!ranuras_) return {nullptr, 0};
    const uint32_t etiqueta = etiqueta_de(h);
    uint64_t i = h & mascara_;
    for (;;) {
      const Ranura& r = ranuras_[i];
      if (r.etiqueta == 0) return {nullptr, i};
      if (r.etiqueta == etiqueta && igual(r, v)) return {&r, i};
      i = (i + 1) & mascara_;
    }
  }
  static uint32_t etiqueta_de(uint64_t h) { return static_cast<uint32_t>(h >> 32) | 1; }
  // Adds v, absent and not refused (the set is not full), at b.libre. A
  // value longer than a slot holds is copied into the set's store, unless
  // `copiar` is false: its caller then keeps it where it is for the set's life.
  void insertar_en(const Busqueda& b, std::string_view v, uint64_t h, std::optional<double> numero, bool copiar = true);
  // Inserts v unless present. Returns false when v is new and the set is full.
  bool insertar(std::string_view v, bool copiar = true) {
    uint64_t h = hash_texto(v);
    Busqueda b = buscar(v, h);
    if (b.encontrada) return true;
    if (lleno()) return false;
    insertar_en(b, v, h, es_numero(v), copiar);
    return true;
  }
  void precargar(uint64_t h) const {
    if (ranuras_) __builtin_prefetch(&ranuras_[h & mascara_]);
  }
  uint64_t size() const { return n_; }
  bool lleno() const { return n_ >= DISTINTOS_MAX; }
  // Empties the set, keeping its room.
  void vaciar();
  // Calls f(std::string_view) for every member.
  template <class F>
  void recorrer(F&& f) const {
    for (uint64_t i = 0; i < capacidad_; ++i) {
      const Ranura& r = ranuras_[i];
      if (r.etiqueta != 0) f(r.valor());
    }
  }

 private:
  static constexpr size_t CORTO = RanuraDistinto::CORTO;
  using Ranura = RanuraDistinto;
  using Liberar = LiberarRanuras;
  static std::unique_ptr<Ranura[], Liberar> reservar(size_t n);
  void crecer();
  bool igual(const Ranura& r, std::string_view v) const {
    const uint32_t largo = r.largo_y_marca & ~Ranura::NUMERICO;
    if (v.size() <= CORTO) return largo == v.size() && detalle_hash::iguales_cortos(r.corto, v.data(), v.size());
    return largo == Ranura::FUERA && r.fuera.largo == v.size() && std::memcmp(r.fuera.datos, v.data(), v.size()) == 0;
  }

  std::unique_ptr<Ranura[], Liberar> ranuras_;
  uint64_t capacidad_ = 0;
  uint64_t mascara_ = 0;
  uint64_t n_ = 0;
  std::unique_ptr<AlmacenTextos> texto_;  // the longer values copied in
};

// One column's values in a batch's sample rows, back to back, before they
// are stored in the column's sample.
struct MuestraDeLote {
  std::string bytes;
  std::vector<uint64_t> fines;  // where each value ends

  void anadir(std::string_view v) {
    bytes.append(v);
    fines.push_back(bytes.size());
  }
  void vaciar() {
    bytes.clear();
    fines.clear();
  }
};

// What one batch brings to one column, worked out on its own (on any thread,
// beside other batches of the same column) and folded into the column in
// file order: everything but the numeric values' running statistics, whose
// rounding depends on the order, and which are left to the fold.
struct ParcialColumna {
  uint64_t faltantes = 0;
  uint64_t presentes = 0;
  // The numeric values, in file order: the first `n_numeros`. Written
  // through a pointer, with room for every row, so that the loop keeps the
  // write position in a register.
  std::vector<double> numeros;
  uint64_t n_numeros = 0;
  MuestraDeLote muestra;
  // Distinct non-missing values of the rows past the sample; the sample's own
  // are counted from the sample at the end.
  ConjuntoDistintos distintos;
  bool desborda = false;  // more than DISTINTOS_MAX of them
  bool mezclado = false;  // already merged into the column's set

  void vaciar();
};

// The running statistics of a column's numeric values (Welford's mean and
// sum of squared deviations, the plain sum, the extremes), which depend on the
// order the values come in: updated in file order only. Small, so that a
// loop keeps it in registers.
struct Corrida {
  uint64_t k = 0;
  double media = 0.0;
  double m2 = 0.0;
  double suma = 0.0;
  double min = __builtin_inf();
  double max = -__builtin_inf();

  void sumar(double x) {
    ++k;
    const double d = x - media;
    media = media + d / static_cast<double>(k);
    m2 = m2 + d * (x - media);
    suma = suma + x;
    if (x < min) min = x;
    if (x > max) max = x;
  }
};

struct AcumuladorColumna {
  std::string nombre;
  // Distinct values of the rows past the sample, until there are more than
  // DISTINTOS_MAX in the column; the order of insertion does not matter,
  // since only how many there are (up to the cap) reaches the profile.
  ConjuntoDistintos distintos;
  bool desbordada = false;  // more than DISTINTOS_MAX distinct values: the set is gone
  uint64_t n = 0;
  uint64_t faltantes = 0;
  uint64_t presentes = 0;
  Corrida corrida;  // its k is the count of numeric values

  // This column's values in the sample rows, in file order.
  ValoresMuestra muestra;
  // Distinct values counted, once the sample's are (contar_distintos_de_la_muestra).
  uint64_t unicos = 0;

  // Updates with column j of the next batch, in order: the whole work of a
  // column on a batch in one pass.
  void procesar(const Lote& lote, size_t j, uint64_t muestra_max, const std::shared_ptr<AlmacenTextos>& almacen);
  // The same in two steps, so that batches can be worked side by side: the
  // batch's part of column j, on any thread (`con_distintos` false once the
  // column is known to hold too many distinct values to count); then, with
  // the calls in file order, that part folded in.
  static void preparar(const Lote& lote, size_t j, uint64_t muestra_max, bool con_distintos, ParcialColumna& p);
  void plegar(const ParcialColumna& p, uint64_t filas, const std::shared_ptr<AlmacenTextos>& almacen);
  // Merges the part's distinct values into the column's set. Unlike plegar,
  // in any order and on any thread, one at a time (the set's lock).
  void mezclar(ParcialColumna& p);
  // Adds the sample's values to the distinct count, once, after the last
  // fold, and lets the set go. `aparte` is an empty set to use when no value
  // past the sample started one, so that a thread reuses one set's memory
  // column after column instead of touching fresh memory for each.
  void contar_distintos_de_la_muestra(ConjuntoDistintos& aparte);
  PerfilColumna perfil() const;

  // Values are prepared this many rows ahead of their update so that the
  // distinct-set slot they probe is already being fetched.
  static constexpr size_t ADELANTO = 8;
};

// Runs the accumulators of all columns over a sequence of batches. Columns are
// split in groups, and each group takes the batches in file order. Where the
// groups are fewer than the threads, a group's part of a later batch is also
// prepared on a thread of its own, beside the group's work on earlier ones,
// so that the work spreads over every core whatever the number of columns;
// the part is then folded into the group's accumulators in its turn.
class Distribuidor {
 public:
  Distribuidor(std::vector<AcumuladorColumna>& acumuladores, uint8_t separador, uint64_t muestra_max, unsigned hilos,
               AlLlenarMuestra al_llenar_muestra = {});
  ~Distribuidor();
  Distribuidor(const Distribuidor&) = delete;
  Distribuidor& operator=(const Distribuidor&) = delete;

  // A recycled (cleared) batch to fill, or a new one.
  Lote tomar_lote();
  // Hands a filled batch over; blocks while too many batches are in flight.
  // The threads start with the first batch that is not the last one (with
  // the count left to the reader, once BYTES_PARA_HILOS have been read), so a
  // small input is profiled on the calling thread alone.
  void publicar(Lote&& lote, bool ultimo = false);
  // Waits until every published batch has been processed and stops the threads.
  // An exception thrown in a pipeline thread (bad_alloc) is rethrown here or
  // by publicar, on the feeding thread.
  void terminar();

 private:
  struct Grupo {
    size_t desde, hasta;     // column range
    uint64_t siguiente = 0;  // next batch sequence number to fold
    bool ocupado = false;    // a fold (or the next batch's preparation and fold) is running
  };
  enum class Parte : uint8_t { PENDIENTE, PREPARANDO, PREPARADA };
  struct EnVuelo {
    Lote lote;
    size_t pendientes;  // groups still to fold it
    enum { SIN_DIVIDIR, DIVIDIENDO, DIVIDIDO } division = SIN_DIVIDIR;
    std::vector<Parte> partes;  // per group
  };
  void trabajar();
  // Runs one pending task with the lock held on entry and exit; false when
  // there is none. In order of urgency: a fold whose part is ready, since the
  // folds of a group are the one thing that cannot run side by side; a split,
  // which gates every part of its batch; the next batch of an idle group, in
  // one pass (where groups are many, nearly all the work goes this way); a
  // part of a later batch, when no group is free for that (where they are
  // few).
  bool ejecutar_una(std::unique_lock<std::mutex>& l);
  void preparar_grupo(const Grupo& g, Lote& lote);
  // Folds the group's prepared part of the batch in, or (`de_una_vez`) works
  // the batch into the group's columns in one pass.
  void plegar_grupo(const Grupo& g, Lote& lote, bool de_una_vez);
  // Marks group g done with batch ev (its next one) and frees the batches every group is done with.
  void grupo_plegado(Grupo& g, EnVuelo& ev);

  std::vector<AcumuladorColumna>& acumuladores_;
  uint8_t separador_;
  uint64_t muestra_max_;
  AlLlenarMuestra al_llenar_muestra_;
  // Per column, set once its set found too many distinct values: its parts
  // need not collect them any more.
  std::unique_ptr<std::atomic<bool>[]> sin_distintos_;
  // Per column, held while its set changes: by its one-pass work, or by a
  // part's merge, which the thread that prepared the part does when it can,
  // so that the fold, the one piece of a narrow file that cannot be spread,
  // is left with only the running statistics.
  std::unique_ptr<std::mutex[]> cierres_distintos_;
  // Merges the part into column j's set; without `esperar`, only if nobody
  // else holds the set.
  void mezclar(size_t j, ParcialColumna& p, bool esperar);
  std::vector<Grupo> grupos_;
  // Per group: where its columns' sample values are kept.
  std::vector<std::shared_ptr<AlmacenTextos>> almacenes_;
  std::deque<EnVuelo> en_vuelo_;  // batches base_ .. base_ + size - 1
  uint64_t base_ = 0;
  uint64_t publicados_ = 0;
  std::vector<Lote> libres_;
  bool fin_ = false;
  bool cancelado_ = false;
  std::exception_ptr fallo_;  // the first exception of a pipeline thread
  size_t rotacion_ = 0;
  std::mutex m_;
  std::condition_variable hay_trabajo_;
  std::condition_variable hay_sitio_;
  std::vector<std::thread> hilos_;
  unsigned n_hilos_ = 1;
  // With the thread count left to the reader, its threads start once this
  // much has been read: past the largest fuzz input, below one default batch
  // of a real file, whose first batch would otherwise be worked alone.
  static constexpr uint64_t BYTES_PARA_HILOS = uint64_t{256} << 10;
  bool automatico_ = false;
  uint64_t leidos_ = 0;  // bytes of the batches published
};

}  // namespace nucleo::interno
