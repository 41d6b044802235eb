#pragma once
// The file operations the commands share, each failure as the system's text
// "{} (os error {})".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "nucleo/resultado.hpp"

namespace zurvo {

// An open file descriptor, closed when it goes.
class Archivo {
 public:
  static nucleo::Resultado<Archivo> abrir(const std::string& ruta);

  Archivo(Archivo&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Archivo& operator=(Archivo&&) = delete;
  ~Archivo();

  // The size of the open file.
  nucleo::Resultado<uint64_t> tam() const;
  // Sets the position from the start of the file.
  std::optional<std::string> situar(uint64_t desde) const;
  // One read call of up to n bytes: the count read (0 at the end of the file).
  nucleo::Resultado<size_t> leer(uint8_t* destino, size_t n) const;

 private:
  explicit Archivo(int fd) : fd_(fd) {}
  int fd_;
};

// The size of the file at ruta, symbolic links followed.
nucleo::Resultado<uint64_t> tam_de_ruta(const std::string& ruta);

// The whole content of a file, read until its end.
nucleo::Resultado<std::string> leer_todo(const std::string& ruta);

// Creates the file or truncates it, and writes every byte; the error text, if any.
std::optional<std::string> escribir_todo(const std::string& ruta, std::span<const uint8_t> bytes);

}  // namespace zurvo
