/*
 * Checks that a downloaded file carries a valid minisign signature from the configured key, then
 * reads the release binding out of the signed comment. The key text is base64 twice: the outer
 * layer is a whole public-key file, and its second line holds the algorithm tag, the key id and
 * the raw key. verificar_firma parses the key and the .minisig text first, and compares key ids
 * before it reads the file. It then builds the signed message, which is the whole file or its
 * BLAKE2b-512 digest depending on the tag. Two Ed25519 checks follow, through OpenSSL EVP.
 * comprobar_vinculo is meant to run only on a comment that verificar_firma has already returned.
 */
#include "actualizador_firma.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/descriptor.hpp"
#include "base/error_os.hpp"
#include "base/propio.hpp"

namespace armadel::actualizacion {

namespace {

// Sizes in bytes: the key id shared by a key and its signatures, the raw Ed25519 public key, and
// an Ed25519 signature.
constexpr std::size_t TAM_ID = 8, TAM_CLAVE = 32, TAM_FIRMA = 64;
constexpr std::string_view COMENTARIO_NO_FIABLE = "untrusted comment:";
// The trailing space is part of the prefix, so cutting the prefix's length off the line leaves
// only the comment text.
constexpr std::string_view COMENTARIO_FIABLE = "trusted comment: ";
// Legacy signatures cover the whole file, so it is read into memory.
constexpr std::size_t LEGADO_MAX = 512u << 20;

using ClaveEvp = base::Propio<EVP_PKEY, EVP_PKEY_free>;
using ContextoEvp = base::Propio<EVP_MD_CTX, EVP_MD_CTX_free>;

// Taken from the configured key; its id must equal the signature's id before any file is read.
struct ClavePublica {
  std::array<uint8_t, TAM_ID> id;
  std::array<uint8_t, TAM_CLAVE> clave;
};

struct Firma {
  // True for the "ED" tag, meaning the signature covers the file's BLAKE2b-512 digest rather than
  // its bytes.
  bool prehash = false;
  std::array<uint8_t, TAM_ID> id;
  std::array<uint8_t, TAM_FIRMA> firma;
  std::string comentario;  // the trusted comment, without its prefix
  // Signs the 64 signature bytes followed by the comment, which ties the comment to this
  // signature.
  std::array<uint8_t, TAM_FIRMA> global;
};

// The lines of a minisign file, without their line ends.
std::vector<std::string> lineas(std::string_view texto) {
  std::vector<std::string> out;
  // Splits on '\n' only, so "a\r\nb\n" gives ["a", "b"]. A final line end adds no empty line, but
  // an empty line between two others is kept.
  while (!texto.empty()) {
    auto fin = texto.find('\n');
    std::string_view l = texto.substr(0, fin);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    out.emplace_back(l);
    if (fin == std::string_view::npos) break;
    texto.remove_prefix(fin + 1);
  }
  return out;
}

// Any failure gives nullopt with no reason. The payload must be exactly 42 bytes: the tag "Ed", an
// 8-byte id and a 32-byte key.
std::optional<ClavePublica> leer_clave(const std::string& b64) {
  auto archivo = decodificar_base64(b64);
  if (!archivo) return std::nullopt;
  auto ls = lineas(*archivo);
  if (ls.size() < 2 || !ls[0].starts_with(COMENTARIO_NO_FIABLE)) return std::nullopt;
  auto bytes = decodificar_base64(ls[1]);
  if (!bytes || bytes->size() != 2 + TAM_ID + TAM_CLAVE || bytes->compare(0, 2, "Ed") != 0) return std::nullopt;
  ClavePublica c;
  std::memcpy(c.id.data(), bytes->data() + 2, TAM_ID);
  std::memcpy(c.clave.data(), bytes->data() + 2 + TAM_ID, TAM_CLAVE);
  return c;
}

base::Resultado<Firma> leer_firma(const std::string& texto) {
  using R = base::Resultado<Firma>;
  constexpr const char* MAL_FORMADA = "the signature is malformed";
  auto ls = lineas(texto);
  if (ls.size() < 4 || !ls[0].starts_with(COMENTARIO_NO_FIABLE) || !ls[2].starts_with(COMENTARIO_FIABLE)) {
    return R::fallo(MAL_FORMADA);
  }
  auto bytes = decodificar_base64(ls[1]);
  auto global = decodificar_base64(ls[3]);
  if (!bytes || bytes->size() != 2 + TAM_ID + TAM_FIRMA || !global || global->size() != TAM_FIRMA) {
    return R::fallo(MAL_FORMADA);
  }
  Firma f;
  std::string alg = bytes->substr(0, 2);
  // Only the two minisign tags are accepted: "ED" is prehashed and "Ed" is legacy.
  if (alg != "ED" && alg != "Ed") return R::fallo("unsupported signature algorithm");
  f.prehash = alg == "ED";
  std::memcpy(f.id.data(), bytes->data() + 2, TAM_ID);
  std::memcpy(f.firma.data(), bytes->data() + 2 + TAM_ID, TAM_FIRMA);
  f.comentario = ls[2].substr(COMENTARIO_FIABLE.size());
  std::memcpy(f.global.data(), global->data(), TAM_FIRMA);
  return f;
}

// Any setup failure, such as a key OpenSSL rejects, reports the same false as a mismatch. Ed25519
// is one-shot in EVP, so no digest is named and the whole message is passed at once.
bool ed25519_verifica(const ClavePublica& c, const uint8_t* firma, const uint8_t* mensaje, std::size_t tam) {
  ClaveEvp clave(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, c.clave.data(), c.clave.size()));
  ContextoEvp ctx(EVP_MD_CTX_new());
  if (!clave || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, clave.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), firma, TAM_FIRMA, mensaje, tam) == 1;
}

// The file's BLAKE2b-512 digest ("ED") or its whole content ("Ed"); the error text on failure.
base::Resultado<std::string> mensaje_firmado(const std::string& ruta, bool prehash) {
  using R = base::Resultado<std::string>;
  // Errors from opening or reading are returned as the OS error text, for example when the file is
  // missing.
  base::Descriptor fd(open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return R::fallo(base::texto_error_os(errno));
  ContextoEvp ctx(EVP_MD_CTX_new());
  // The context is only needed for the prehash path; the legacy path collects bytes instead.
  if (prehash && (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)) {
    return R::fallo("BLAKE2b-512 is not available");
  }
  std::string todo;
  std::vector<char> trozo(1 << 16);
  for (;;) {
    ssize_t n = read(fd.fd(), trozo.data(), trozo.size());
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return R::fallo(base::texto_error_os(errno));
    }
    if (n == 0) break;
    if (prehash) {
      EVP_DigestUpdate(ctx.get(), trozo.data(), static_cast<std::size_t>(n));
    } else {
      // The cap is checked before appending, so the buffer never holds more than LEGADO_MAX bytes.
      if (todo.size() + static_cast<std::size_t>(n) > LEGADO_MAX) {
        return R::fallo("the archive is too large for a legacy signature");
      }
      todo.append(trozo.data(), static_cast<std::size_t>(n));
    }
  }
  fd = {};
  if (!prehash) return todo;
  // 64 bytes is the BLAKE2b-512 output size; the buffer is then trimmed to the length OpenSSL
  // reports.
  std::string digesto(64, '\0');
  unsigned int tam = 0;
  EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(digesto.data()), &tam);
  digesto.resize(tam);
  return digesto;
}

}  // namespace

// Whitespace, including line ends, is dropped first, so wrapped base64 decodes. Empty input, or a
// length that is not a multiple of 4, is refused.
std::optional<std::string> decodificar_base64(std::string_view texto) {
  std::string limpio;
  for (char c : texto) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') limpio.push_back(c);
  }
  if (limpio.empty() || limpio.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock writes 3 bytes for every 4 characters.
  std::string out(limpio.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(limpio.data()), static_cast<int>(limpio.size()));
  // A negative count means a character outside the base64 alphabet.
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t relleno = limpio.ends_with("==") ? 2 : limpio.ends_with('=') ? 1 : 0;
  // For example, 8 characters ending in "==" decode to n = 6, and removing 2 for padding leaves 4
  // real bytes.
  out.resize(static_cast<std::size_t>(n) - relleno);
  return out;
}

// Checks run in this order: parse the key, parse the signature, compare key ids, read the file,
// verify the file signature, then verify the global signature. The comment is returned only when
// both signatures verify.
base::Resultado<std::string> verificar_firma(const std::string& clave_publica_b64, const std::string& texto,
                                             const std::string& ruta) {
  using R = base::Resultado<std::string>;
  auto clave = leer_clave(clave_publica_b64);
  if (!clave) return R::fallo("the configured public key is malformed");
  auto leida = leer_firma(texto);
  if (!leida) return R::fallo(leida.error());
  Firma& firma = leida.valor();
  // A signature from another key is refused before the file is opened.
  if (firma.id != clave->id) return R::fallo("it was made by another key");
  auto mensaje = mensaje_firmado(ruta, firma.prehash);
  if (!mensaje) return R::fallo(mensaje.error());
  if (!ed25519_verifica(*clave, firma.firma.data(), reinterpret_cast<const uint8_t*>(mensaje.valor().data()),
                        mensaje.valor().size())) {
    return R::fallo("the archive does not match its signature");
  }
  // The global message is the 64 raw signature bytes followed by the comment without its prefix.
  std::string global(reinterpret_cast<const char*>(firma.firma.data()), TAM_FIRMA);
  global += firma.comentario;
  if (!ed25519_verifica(*clave, firma.global.data(), reinterpret_cast<const uint8_t*>(global.data()), global.size())) {
    return R::fallo("the trusted comment does not match its signature");
  }
  return std::move(firma.comentario);
}

// Fields are split on spaces and tabs, and empty fields between repeated separators match nothing.
// For "timestamp:1 version:1.2.0 platform:linux-x86_64", v is "1.2.0" and p is "linux-x86_64". A
// bare "version:" counts as naming an empty version.
base::Resultado<void> comprobar_vinculo(std::string_view comentario, std::string_view version,
                                        std::string_view plataforma) {
  using R = base::Resultado<void>;
  std::optional<std::string_view> v, p;
  while (!comentario.empty()) {
    auto fin = comentario.find_first_of(" \t");
    std::string_view campo = comentario.substr(0, fin);
    comentario.remove_prefix(fin == std::string_view::npos ? comentario.size() : fin + 1);
    // Tries each known prefix against the field, with a pointer to the slot that prefix fills.
    for (auto [nombre, valor] : {std::pair{std::string_view("version:"), &v}, {"platform:", &p}}) {
      if (!campo.starts_with(nombre)) continue;
      if (*valor) {
        // The name in the message drops its colon, as in "names more than one version".
        return R::fallo("its trusted comment names more than one " + std::string(nombre.substr(0, nombre.size() - 1)));
      }
      *valor = campo.substr(nombre.size());
    }
  }
  if (!v || !p) return R::fallo("its trusted comment does not name its version and platform");
  // The comparison is exact text; "1.2.0" and "v1.2.0" differ.
  if (*v != version || *p != plataforma) {
    return R::fallo("it is signed as version " + std::string(*v) + " for " + std::string(*p) + ", not as version " +
                    std::string(version) + " for " + std::string(plataforma));
  }
  return {};
}

}  // namespace armadel::actualizacion
