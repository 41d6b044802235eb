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
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nucleo/csv.hpp"

namespace nucleo::interno {

// One field of a stored record: where its raw bytes end in the batch, still
// quoted. A field starts one byte after the previous field of its record
// ends, or at the record's start; eight bytes per field keep the scanner's
// stores and the accumulators' loads in cache.
struct Campo {
  static constexpr uint64_t CON_COMILLAS = uint64_t{1} << 63;
  uint64_t fin;  // batch offset, with CON_COMILLAS set when the range holds a quote

  uint64_t final() const { return fin & ~CON_COMILLAS; }
  bool comillas() const { return (fin & CON_COMILLAS) != 0; }
};

// An accepted data record: its stored fields (at most one per column; the
// columns a short record lacks read as "").
struct Registro {
  uint64_t inicio;   // batch offset of its first byte
  uint64_t primero;  // index of its first Campo
  uint64_t n;
};

// A run of accepted data records over a private copy of their bytes. The
// feeding thread fills `bytes` and `filas`; dividir_lote fills the rest.
struct Lote {
  std::vector<uint8_t> bytes;
  uint64_t filas = 0;
  uint64_t n_campos = 0;      // fields of those records, as the feeding thread counted them
  uint64_t primera_fila = 0;  // accepted records before this batch
  uint64_t reserva_muestra = 0;  // room for the sample once past its first rows
  std::vector<Campo> campos;  // storage; the first `usados` are valid
  uint64_t usados = 0;
  std::vector<Registro> registros;
};

void dividir_lote(Lote& lote, uint8_t separador);

inline bool faltante(std::string_view v) {
  switch (v.size()) {
    case 0: return true;
    case 2: return v[0] == 'N' && v[1] == 'A';
    case 3: return v[0] == 'N' && ((v[1] == 'a' && v[2] == 'N') || (v[1] == '/' && v[2] == 'A'));
    case 4: return std::memcmp(v.data(), "null", 4) == 0;
    default: return false;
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
  unsigned acumulado = 0;
  for (size_t i = 0; i < n; ++i) acumulado |= static_cast<unsigned char>(p[i]);
  return acumulado < 0x80;
}

inline bool es_blanco_ascii(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

inline std::string_view valor_de_campo(std::string_view crudo, bool comillas, std::string& sin_comillas,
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

uint64_t hash_texto(std::string_view v);

// 32 bytes. A slot also keeps the numeric test's outcome for its value, so
// a repeated value is not parsed again.
struct RanuraDistinto {
  static constexpr size_t CORTO = 16;
  static constexpr uint32_t NUMERICO = uint32_t{1} << 31;
  static constexpr uint32_t FUERA = NUMERICO - 1;  // a longer value, kept in the set's text
  uint32_t etiqueta;       // high half of the hash with bit 0 set; 0 marks an empty slot
  uint32_t largo_y_marca;  // length up to CORTO, or FUERA; NUMERICO when the value is a number
  union {
    char corto[CORTO];
    struct {
      uint64_t inicio;
      uint64_t largo;
    } fuera;
  };
  double numero;

  uint64_t largo() const {
    uint32_t l = largo_y_marca & ~NUMERICO;
    return l == FUERA ? fuera.largo : l;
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
  Busqueda buscar(std::string_view v, uint64_t h) const;
  // Adds v, absent and not refused (the set is not full), at b.libre.
  void insertar_en(const Busqueda& b, std::string_view v, uint64_t h, std::optional<double> numero);
  // Inserts v unless present. Returns false when v is new and the set is full.
  bool insertar(std::string_view v) {
    uint64_t h = hash_texto(v);
    Busqueda b = buscar(v, h);
    if (b.encontrada) return true;
    if (lleno()) return false;
    insertar_en(b, v, h, es_numero(v));
    return true;
  }
  void precargar(uint64_t h) const {
    if (ranuras_) __builtin_prefetch(&ranuras_[h & mascara_]);
  }
  uint64_t size() const { return n_; }
  bool lleno() const { return n_ >= DISTINTOS_MAX; }

 private:
  static constexpr size_t CORTO = RanuraDistinto::CORTO;
  using Ranura = RanuraDistinto;
  using Liberar = LiberarRanuras;
  static std::unique_ptr<Ranura[], Liberar> reservar(size_t n);
  void crecer();
  bool igual(const Ranura& r, std::string_view v) const;

  std::unique_ptr<Ranura[], Liberar> ranuras_;
  uint64_t capacidad_ = 0;
  uint64_t mascara_ = 0;
  uint64_t n_ = 0;
  std::vector<char> texto_;
};



struct AcumuladorColumna {
  std::string nombre;
  ConjuntoDistintos distintos;
  uint64_t n = 0;
  uint64_t faltantes = 0;
  uint64_t numericos = 0;
  uint64_t presentes = 0;
  double media = 0.0;
  double m2 = 0.0;
  uint64_t k = 0;
  double suma = 0.0;
  double min = __builtin_inf();
  double max = -__builtin_inf();
  bool unicos_exactos = true;

  // This column's values in the sample rows, copied here, in parallel with
  // the reading, not in the finishing step. Past its first rows the sample
  // takes room for the sample rows the input is likely to hold (see
  // Distribuidor): the end offsets at once, the bytes from the values seen so far.
  ValoresMuestra muestra;
  static constexpr uint64_t MUESTRA_PEQUENA = 4096;

  void actualizar(std::string_view v) { actualizar(v, unicos_exactos ? hash_texto(v) : 0); }
  // `h` is hash_texto(v), needed only while unicos_exactos holds.
  void actualizar(std::string_view v, uint64_t h);
  // Updates with column j of every record of the batch, in order.
  void procesar(const Lote& lote, size_t j, uint64_t muestra_max, uint64_t reserva);
  PerfilColumna perfil() const;

 private:
  // Values are prepared this many rows ahead of their update so that the
  // distinct-set slot they probe is already being fetched.
  static constexpr size_t ADELANTO = 8;
  bool muestra_reservada_ = false;  // the sample's bytes have their whole room
  std::string sin_comillas_[ADELANTO];
  std::string decodificado_[ADELANTO];
};

// Runs the accumulators of all columns over a sequence of batches. Columns are
// split in groups; one group is worked by one thread at a time and takes the
// batches in order, so every column sees its values in file order.
class Distribuidor {
 public:
  Distribuidor(std::vector<AcumuladorColumna>& acumuladores, uint8_t separador, uint64_t muestra_max,
               unsigned hilos, uint64_t bytes_previstos = 0, AlLlenarMuestra al_llenar_muestra = {});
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
    size_t desde, hasta;  // column range
    uint64_t siguiente = 0;  // next batch sequence number to process
    bool ocupado = false;
  };
  struct EnVuelo {
    Lote lote;
    size_t pendientes;  // groups still to process it
    enum { SIN_DIVIDIR, DIVIDIENDO, DIVIDIDO } division = SIN_DIVIDIR;
  };
  void trabajar();
  // Runs one pending task (a split, or one group on its next batch) with the
  // lock held on entry and exit; false when there is none.
  bool ejecutar_una(std::unique_lock<std::mutex>& l);
  void procesar_grupo(const Grupo& g, const Lote& lote);

  std::vector<AcumuladorColumna>& acumuladores_;
  uint8_t separador_;
  uint64_t muestra_max_;
  uint64_t reserva_muestra_ = 0;
  uint64_t bytes_previstos_ = 0;
  AlLlenarMuestra al_llenar_muestra_;
  std::vector<Grupo> grupos_;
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
