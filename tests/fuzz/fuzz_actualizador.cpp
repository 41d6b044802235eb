// The updater's parsers: the release manifest, the minisign signature text
// checked against the build's key, its base64 decoding, and the trusted
// comment's binding. A manifest gives a release or a reason; no made-up
// signature verifies a file against the project's key; decoding undoes standard
// base64; a comment binds only the version and platform it names.
//
// Input: which parser, then its text.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "actualizador_firma.hpp"
#include "actualizador_manifiesto.hpp"
#include "ajustes.hpp"
#include "exigir.hpp"
#include "nucleo/base64.hpp"

namespace {

// A small file to check signatures against, removed at exit.
struct ArchivoFirmado {
  std::string ruta = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/zurvo-fuzz-") +
                     std::to_string(getpid()) + ".tar.gz";
  ArchivoFirmado() { std::ofstream(ruta, std::ios::binary) << "contenido del archivo"; }
  ~ArchivoFirmado() { unlink(ruta.c_str()); }
};

const std::string& archivo_firmado() {
  static const ArchivoFirmado archivo;
  return archivo.ruta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  uint8_t modo = in.byte() % 4;
  std::string texto(in.resto());
  namespace act = armadel::actualizacion;
  if (modo == 0) {
    auto m = act::analizar_manifiesto(texto);
    EXIGIR(m.ok() || !m.error().empty());
  } else if (modo == 1) {
    auto verificada = act::verificar_firma(zurvo::CLAVE_PUBLICA_ACTUALIZACION, texto, archivo_firmado());
    EXIGIR(!verificada.ok() && !verificada.error().empty());
  } else if (modo == 3) {
    auto vinculo = act::comprobar_vinculo(texto, "1.0.20", "linux-x86_64");
    std::string campos = " " + texto + " ";
    std::replace(campos.begin(), campos.end(), '\t', ' ');
    if (!vinculo) {
      EXIGIR(!vinculo.error().empty());
    } else {
      EXIGIR(campos.find(" version:1.0.20 ") != std::string::npos &&
             campos.find(" platform:linux-x86_64 ") != std::string::npos);
    }
  } else {
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(texto.data()), texto.size());
    // An empty text is never a key or a signature: the decoder may refuse it.
    if (!texto.empty()) EXIGIR(act::decodificar_base64(nucleo::codificar_base64(bytes)) == texto);
    act::decodificar_base64(texto);
  }
  return 0;
}
