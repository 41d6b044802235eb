#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Streaming JSON writer appending to a caller's string. The caller writes the
// members of every object in ascending byte order of their keys; builds with
// ZURVO_COMPROBAR_CLAVES (debug and test builds) abort on a key that is not
// above the one before it in the same object. Strings must be valid UTF-8
// (convert text read from disk with utf8_con_reemplazo first). A non-finite
// double is written as null; a finite one in the shortest form that reads back
// to the same 64-bit float.
class EscritorJson {
 public:
  explicit EscritorJson(std::string& salida) : s_(salida) {}

  void empezar_objeto() {
    valor_previo();
    s_.push_back('{');
    coma_ = false;
#ifdef ZURVO_COMPROBAR_CLAVES
    claves_.push_back({});
#endif
  }
  void terminar_objeto() {
    s_.push_back('}');
    coma_ = true;
#ifdef ZURVO_COMPROBAR_CLAVES
    if (!claves_.empty()) claves_.pop_back();
#endif
  }
  void empezar_lista() {
    valor_previo();
    s_.push_back('[');
    coma_ = false;
  }
  void terminar_lista() {
    s_.push_back(']');
    coma_ = true;
  }

  void clave(std::string_view k) {
#ifdef ZURVO_COMPROBAR_CLAVES
    comprobar_orden(k);
#endif
    valor_previo();
    escribir_texto(k);
    s_.push_back(':');
    coma_ = false;
  }
  void texto(std::string_view v) {
    valor_previo();
    escribir_texto(v);
    coma_ = true;
  }
  // A string value whose bytes the caller appends to salida() between these two
  // calls, as they come (base64 text, say): they must need no escape.
  void abrir_texto() {
    valor_previo();
    s_.push_back('"');
  }
  void cerrar_texto() {
    s_.push_back('"');
    coma_ = true;
  }
  // A list of the strings stored back to back in `bytes`: string i ends at
  // fines[i] and starts where string i - 1 ends (string 0 at 0).
  void lista_de_textos(std::string_view bytes, std::span<const uint64_t> fines);
  // Room for a value of exactly `n` bytes, written later straight into
  // salida() at the offset returned (by other threads, say), before the text
  // is used.
  size_t hueco(size_t n);
  void entero(uint64_t v);
  void entero_con_signo(int64_t v);
  void entero_u128(unsigned __int128 v);
  void numero(double v);
  void booleano(bool v) {
    valor_previo();
    s_.append(v ? "true" : "false");
    coma_ = true;
  }
  void nulo() {
    valor_previo();
    s_.append("null");
    coma_ = true;
  }
  // Inserts an already-serialised JSON value.
  void crudo(std::string_view json) {
    valor_previo();
    s_.append(json);
    coma_ = true;
  }

  std::string& salida() { return s_; }

 private:
  void valor_previo() {
    if (coma_) s_.push_back(',');
  }
  void escribir_texto(std::string_view v);

  std::string& s_;
  bool coma_ = false;
#ifdef ZURVO_COMPROBAR_CLAVES
  struct Previa {
    std::string clave;
    bool hay = false;
  };
  void comprobar_orden(std::string_view k);
  std::vector<Previa> claves_;  // the last key of each open object
#endif
};

// A run of strings [primero, ultimo) of a list as lista_de_textos writes it:
// each quoted and escaped, with the comma before it unless it is the list's
// first. Measured first, so that runs of one list can be written apart, each
// at its own place.
struct TramoDeTextos {
  size_t primero = 0;
  size_t ultimo = 0;
  size_t largo = 0;          // bytes written
  bool sin_escapes = false;  // no string needs an escape
};
TramoDeTextos medir_textos(std::string_view bytes, std::span<const uint64_t> fines, size_t primero, size_t ultimo);
// Writes the run at `destino`, which has room for t.largo bytes; returns its end.
char* escribir_textos(char* destino, std::string_view bytes, std::span<const uint64_t> fines, const TramoDeTextos& t);

}  // namespace base
