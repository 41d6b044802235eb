#pragma once

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/propio.hpp"
#include "base/resultado.hpp"

namespace nucleo {

// Size of the one buffer every read goes through.
inline constexpr size_t HUELLA_BUFFER = 262144;

struct Huella {
  std::string ruta;
  std::string nombre;
  uint64_t bytes = 0;
  std::string sha256;
  std::optional<uint64_t> modificado;
};

// A fingerprint made from bytes as they come: for a file that can be read only
// once (a FIFO) while its bytes also go elsewhere.
class HuellaEnCurso {
 public:
  static base::Resultado<HuellaEnCurso> empezar();
  void anadir(const uint8_t* datos, size_t n);
  uint64_t leidos() const { return leidos_; }
  // The record of the file at `ruta` whose status is `st`: its size is st's
  // for a regular file, the count of bytes added for anything else.
  Huella terminar(std::string_view ruta, const struct stat& st) &&;

 private:
  HuellaEnCurso() = default;
  base::Propio<EVP_MD_CTX, EVP_MD_CTX_free> ctx_;
  uint64_t leidos_ = 0;
};

// Called after each read that returned bytes, with the running total.
using ReportarHuella = std::function<void(uint64_t)>;

// SHA-256, size, name and modification time of the file open on `fd`, read
// from its position to its end; `ruta` is the path reported for it. The size is
// the descriptor's before the read for a regular file, and the count of bytes
// read for a FIFO (which says 0). A character device is refused (EINVAL): it
// may never end. The system's error text ("{} (os error {})") on failure; the
// descriptor stays the caller's.
base::Resultado<Huella> calcular_huella(int fd, std::string_view ruta, const ReportarHuella& reportar = {});

void escribir_huella_json(base::EscritorJson& w, const Huella& h);

// A file time in whole milliseconds since 1970-01-01T00:00:00Z, rounded down;
// nothing for a time before 1970 or one that is not valid.
std::optional<uint64_t> milisegundos_desde_1970(const struct timespec& t);

}  // namespace nucleo
