#pragma once
// zr-orden's input: lines read from a descriptor, and the members of the JSON
// object a line holds.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zurvo {

// Reads lines ending in '\n' (the last one may end with the input). The reads
// land in the reader's own blocks, which it reuses; a line's bytes are copied
// once, into the string that is handed out, so a line of any size costs one copy.
class LectorDeLineas {
 public:
  explicit LectorDeLineas(int fd, std::size_t tam_bloque = 1 << 20);

  // The next line without its '\n'; nullopt once the input has ended (or cannot be read).
  std::optional<std::string> siguiente();

 private:
  struct Bloque {
    std::unique_ptr<char[]> datos;
    std::size_t lleno = 0;
  };

  std::string juntar(std::size_t hasta);
  Bloque nuevo_bloque();

  int fd_;
  std::size_t tam_bloque_;
  std::deque<Bloque> bloques_;  // the pending line starts in the first at inicio_
  std::vector<Bloque> libres_;
  std::size_t inicio_ = 0;
  std::size_t buscado_ = 0;  // the last block has no '\n' before this offset (from inicio_ on)
  bool fin_ = false;
};

// One member of a JSON object: its key as written (between its quotes, escapes
// kept) and where its value's text lies in the line.
struct MiembroJson {
  std::string_view clave;
  std::size_t desde = 0;
  std::size_t hasta = 0;
};

// The members of texto in order when texto is one JSON object (RFC 8259: any
// nesting, numbers of any size), surrounded by whitespace only and well-formed
// UTF-8; nullopt otherwise.
std::optional<std::vector<MiembroJson>> miembros_de_objeto(std::string_view texto);

}  // namespace zurvo
