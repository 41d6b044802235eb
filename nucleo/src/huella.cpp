/*
 * Fingerprints a file: calcular_huella reads the descriptor to its end through HuellaEnCurso,
 * which feeds OpenSSL's SHA-256 and counts the bytes. terminar then turns the digest, path and
 * stat data into a Huella, which escribir_huella_json writes as an object. empezar must come
 * first, and terminar takes the HuellaEnCurso by rvalue, ending its use.
 */
#include "nucleo/huella.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "base/error_os.hpp"
#include "base/ruta.hpp"
#include "base/texto.hpp"

namespace nucleo {

using base::texto_error_os;

namespace {}  // namespace

base::Resultado<HuellaEnCurso> HuellaEnCurso::empezar() {
  HuellaEnCurso h;
  h.ctx_.reset(EVP_MD_CTX_new());
  if (!h.ctx_ || EVP_DigestInit_ex(h.ctx_.get(), EVP_sha256(), nullptr) != 1) {
    // A failure to create or initialise the context is reported as ENOMEM.
    return base::Resultado<HuellaEnCurso>::fallo(texto_error_os(ENOMEM));
  }
  return h;
}

void HuellaEnCurso::anadir(const uint8_t* datos, size_t n) {
  EVP_DigestUpdate(ctx_.get(), datos, n);
  leidos_ += n;
}

Huella HuellaEnCurso::terminar(std::string_view ruta, const struct stat& st) && {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned largo = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest, &largo);
  Huella h;
  h.ruta = base::utf8_con_reemplazo(ruta);
  h.nombre = base::utf8_con_reemplazo(base::nombre_de_ruta(ruta));
  // Only a regular file's size comes from stat; for other kinds, such as a pipe, it is the count
  // of bytes read.
  h.bytes = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : leidos_;
  h.sha256 = base::en_hex({digest, largo});
  h.modificado = milisegundos_desde_1970(st.st_mtim);
  return h;
}

base::Resultado<Huella> calcular_huella(int fd, std::string_view ruta, const ReportarHuella& reportar) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return base::Resultado<Huella>::fallo(texto_error_os(errno));
  // A character device (/dev/zero, a terminal) has no end to read to.
  if (S_ISCHR(st.st_mode)) return base::Resultado<Huella>::fallo(texto_error_os(EINVAL));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  auto h = HuellaEnCurso::empezar();
  if (!h) return base::Resultado<Huella>::fallo(h.error());
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[HUELLA_BUFFER]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), HUELLA_BUFFER);
    if (n < 0) return base::Resultado<Huella>::fallo(texto_error_os(errno));
    if (n == 0) break;
    h.valor().anadir(buffer.get(), static_cast<size_t>(n));
    // reportar gets the running total after each chunk.
    if (reportar) reportar(h.valor().leidos());
  }
  return std::move(h).valor().terminar(ruta, st);
}

void escribir_huella_json(base::EscritorJson& w, const Huella& h) {
  // The keys go out in alphabetical order, and modificado is left out when unknown.
  w.empezar_objeto();
  w.clave("bytes");
  w.entero(h.bytes);
  if (h.modificado) {
    w.clave("modificado");
    w.entero(*h.modificado);
  }
  w.clave("nombre");
  w.texto(h.nombre);
  w.clave("ruta");
  w.texto(h.ruta);
  w.clave("sha256");
  w.texto(h.sha256);
  w.terminar_objeto();
}

std::optional<uint64_t> milisegundos_desde_1970(const struct timespec& t) {
  if (t.tv_sec < 0 || t.tv_nsec < 0 || t.tv_nsec >= 1000000000L) return std::nullopt;
  uint64_t s = static_cast<uint64_t>(t.tv_sec);
  // The bound keeps s * 1000 + 999 within 64 bits; tv_sec 1 and tv_nsec 500000000 give 1500.
  if (s > (UINT64_MAX - 999) / 1000) return std::nullopt;
  return s * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace nucleo
