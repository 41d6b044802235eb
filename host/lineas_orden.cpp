/*
 * Splits a descriptor's input into lines and finds the members of the outer JSON object in one
 * line. LectorDeLineas reads into fixed-size blocks held in a deque: a line that fits stays in the
 * last block, a longer one spans several, and juntar copies it out and drops every block but the
 * last, keeping up to 16 for reuse. Validador walks the text once with an explicit stack of open
 * containers, so nesting depth costs no recursion. It records a key and value span only for
 * members of the outermost object. miembros_de_objeto checks UTF-8 over the whole text first, so
 * the string scanner lets every byte from 0x80 up pass unchecked.
 */
#include "lineas_orden.hpp"

#include <simdjson.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/argumentos.hpp"
#include "base/memoria.hpp"

namespace zurvo {

LectorDeLineas::LectorDeLineas(int fd, std::size_t tam_bloque) : fd_(fd), tam_bloque_(tam_bloque) {}

LectorDeLineas::Bloque LectorDeLineas::nuevo_bloque() {
  if (!libres_.empty()) {
    Bloque b = std::move(libres_.back());
    libres_.pop_back();
    b.lleno = 0;
    return b;
  }
  // make_unique_for_overwrite leaves the bytes uninitialised; only [0, lleno) of a block is ever
  // read.
  return Bloque{std::make_unique_for_overwrite<char[]>(tam_bloque_), 0};
}

// The pending line up to offset `hasta` of the last block, in one string.
std::string LectorDeLineas::juntar(std::size_t hasta) {
  // With tam_bloque 8 and input "abcdefghij\n", the first block holds "abcdefgh" and the second
  // "ij\n"; juntar(2) adds 8 - 0 and 2 - 0 for a total of 10.
  std::size_t total = 0;
  for (std::size_t i = 0; i < bloques_.size(); ++i) {
    std::size_t a = i == 0 ? inicio_ : 0;
    std::size_t b = i + 1 == bloques_.size() ? hasta : bloques_[i].lleno;
    total += b - a;
  }
  std::string linea;
  base::reservar(linea, total + base::RELLENO_ARGUMENTOS);
  for (std::size_t i = 0; i < bloques_.size(); ++i) {
    std::size_t a = i == 0 ? inicio_ : 0;
    std::size_t b = i + 1 == bloques_.size() ? hasta : bloques_[i].lleno;
    linea.append(bloques_[i].datos.get() + a, b - a);
  }
  // Only the last block can still hold unread lines; a few spare blocks are kept for the next long line.
  constexpr std::size_t LIBRES_MAX = 16;
  while (bloques_.size() > 1) {
    if (libres_.size() < LIBRES_MAX) libres_.push_back(std::move(bloques_.front()));
    bloques_.pop_front();
  }
  return linea;
}

std::optional<std::string> LectorDeLineas::siguiente() {
  if (bloques_.empty()) bloques_.push_back(nuevo_bloque());
  for (;;) {
    Bloque& ultimo = bloques_.back();
    // With more than one block the line began in an earlier block, so inicio_ does not apply to
    // the last one; with a single block, bytes before inicio_ belong to lines already returned.
    std::size_t desde = bloques_.size() == 1 ? std::max(inicio_, buscado_) : buscado_;
    if (desde < ultimo.lleno) {
      if (const void* p = std::memchr(ultimo.datos.get() + desde, '\n', ultimo.lleno - desde)) {
        std::size_t fin = static_cast<std::size_t>(static_cast<const char*>(p) - ultimo.datos.get());
        std::string linea = juntar(fin);
        // After juntar only the last block remains, so both offsets now point into it just past
        // the '\n'.
        inicio_ = buscado_ = fin + 1;
        return linea;
      }
    }
    buscado_ = ultimo.lleno;
    if (fin_) {
      // Input ended: whatever is left without a '\n' is the last line; afterwards inicio_ equals
      // lleno, so the next call returns nullopt.
      bool pendiente = bloques_.size() > 1 || inicio_ < ultimo.lleno;
      if (!pendiente) return std::nullopt;
      std::string linea = juntar(ultimo.lleno);
      inicio_ = buscado_ = bloques_.back().lleno;
      return linea;
    }
    if (ultimo.lleno == tam_bloque_) {
      // A full block whose lines were all handed out is rewound in place instead of growing the
      // deque; otherwise the pending line continues in a fresh block, searched from 0.
      if (bloques_.size() == 1 && inicio_ == ultimo.lleno) {
        ultimo.lleno = 0;
        inicio_ = buscado_ = 0;
      } else {
        bloques_.push_back(nuevo_bloque());
        buscado_ = 0;
      }
      continue;
    }
    Bloque& b = bloques_.back();
    ssize_t n = read(fd_, b.datos.get() + b.lleno, tam_bloque_ - b.lleno);
    if (n < 0 && errno == EINTR) continue;
    // End of input and a failed read both end the input for good.
    if (n <= 0) {
      fin_ = true;
      continue;
    }
    b.lleno += static_cast<std::size_t>(n);
  }
}

namespace {

// Bytes a string's text runs over without a closer look.
constexpr std::array<bool, 256> SENCILLOS = [] {
  std::array<bool, 256> t{};
  // Bytes below 0x20 stay false, so the string scanner stops on a raw control character and
  // rejects it.
  for (int c = 0x20; c < 256; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return t;
}();

// Checks the JSON grammar without building any value, keeping only offsets into the text.
class Validador {
 public:
  explicit Validador(std::string_view t) : s_(t.data()), n_(t.size()) {}

  std::optional<std::vector<MiembroJson>> objeto() {
    blancos();
    if (!hay('{')) return std::nullopt;
    ++i_;
    pila_.push_back('{');
    blancos();
    if (hay('}')) {
      ++i_;
      return final();
    }
    if (!clave()) return std::nullopt;
    for (;;) {
      // A value is due here.
      blancos();
      if (i_ >= n_) return std::nullopt;
      // Only values of the outer object are recorded: desde_ is set at depth one and read by
      // anotar when the value ends.
      if (pila_.size() == 1) desde_ = i_;
      const char c = s_[i_];
      // An empty container is consumed here without touching the stack and counts as a finished
      // value; a non-empty one is pushed and the loop returns for its first value, after its key
      // when it is an object.
      if (c == '{' || c == '[') {
        const char cierre = c == '{' ? '}' : ']';
        ++i_;
        blancos();
        if (!hay(cierre)) {
          pila_.push_back(c);
          if (c == '{' && !clave()) return std::nullopt;
          continue;
        }
        ++i_;
      } else if (!escalar()) {
        return std::nullopt;
      }
      anotar();
      // After a value: a separator, or the end of one or more containers.
      for (;;) {
        blancos();
        if (i_ >= n_) return std::nullopt;
        const char abierto = pila_.back();
        if (s_[i_] == ',') {
          ++i_;
          if (abierto == '{' && !clave()) return std::nullopt;
          break;
        }
        if (s_[i_] != (abierto == '{' ? '}' : ']')) return std::nullopt;
        ++i_;
        pila_.pop_back();
        if (pila_.empty()) return final();
        // A nested container just closed; if that leaves depth one, it was a member's value ending
        // at i_.
        anotar();
      }
    }
  }

 private:
  bool hay(char c) const { return i_ < n_ && s_[i_] == c; }

  void blancos() {
    while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  std::optional<std::vector<MiembroJson>> final() {
    blancos();
    if (i_ != n_) return std::nullopt;
    return std::move(miembros_);
  }

  // A value just ended: when it belongs to the outer object, it is a member.
  void anotar() {
    if (pila_.size() == 1) miembros_.push_back({clave_, desde_, i_});
  }

  bool clave() {
    blancos();
    // a is the first byte after the opening quote; after cadena, i_ is just past the closing one,
    // so the key is [a, i_ - 1).
    const std::size_t a = i_ + 1;
    if (!hay('"') || !cadena()) return false;
    if (pila_.size() == 1) clave_ = std::string_view(s_ + a, i_ - 1 - a);
    blancos();
    if (!hay(':')) return false;
    ++i_;
    return true;
  }

  bool cadena() {
    ++i_;
    for (;;) {
      while (i_ < n_ && SENCILLOS[static_cast<unsigned char>(s_[i_])]) ++i_;
      if (i_ >= n_) return false;
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c != '\\' || ++i_ >= n_) return false;  // a control character, or a lone backslash at the end
      switch (s_[i_]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++i_;
          break;
        case 'u':
          for (int k = 1; k <= 4; ++k) {
            if (i_ + k >= n_ || !std::isxdigit(static_cast<unsigned char>(s_[i_ + k]))) return false;
          }
          // i_ sits on 'u' and the four hex digits are at i_ + 1 to i_ + 4, so adding 5 skips the
          // whole escape.
          i_ += 5;
          break;
        default:
          return false;
      }
    }
  }

  bool digitos() {
    const std::size_t a = i_;
    while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > a;
  }

  bool numero() {
    if (hay('-')) ++i_;
    // A leading zero takes no more digits: in "01" the number ends after the 0, and the 1 then
    // fails where a separator is due.
    if (hay('0')) {
      ++i_;
    } else if (!digitos()) {
      return false;
    }
    if (hay('.')) {
      ++i_;
      if (!digitos()) return false;
    }
    if (hay('e') || hay('E')) {
      ++i_;
      if (hay('+') || hay('-')) ++i_;
      if (!digitos()) return false;
    }
    return true;
  }

  bool literal(std::string_view palabra) {
    if (std::string_view(s_ + i_, n_ - i_).substr(0, palabra.size()) != palabra) return false;
    i_ += palabra.size();
    return true;
  }

  bool escalar() {
    switch (s_[i_]) {
      case '"':
        return cadena();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return numero();
    }
  }

  const char* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  std::vector<char> pila_;  // the open containers, '{' or '['
  std::vector<MiembroJson> miembros_;
  std::string_view clave_;
  std::size_t desde_ = 0;
};

}  // namespace

std::optional<std::vector<MiembroJson>> miembros_de_objeto(std::string_view texto) {
  if (!simdjson::validate_utf8(texto.data(), texto.size())) return std::nullopt;
  return Validador(texto).objeto();
}

}  // namespace zurvo
