#pragma once
// Checking a minisign signature: Ed25519 over the file (legacy "Ed") or over its
// BLAKE2b-512 digest ("ED"), then the global signature over the signature and
// the trusted comment. The key is the configured one: the base64 of a minisign
// public-key file.

#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace armadel::actualizacion {

// Standard padded base64; nullopt when the text is not base64.
std::optional<std::string> decodificar_base64(std::string_view texto);

// The verified trusted comment when the signature (the text of a .minisig file)
// verifies the file at `ruta` against `clave_publica_b64`; otherwise why not.
base::Resultado<std::string> verificar_firma(const std::string& clave_publica_b64, const std::string& firma,
                                             const std::string& ruta);

// A release's trusted comment binds its archive to one version and one platform:
// fields separated by spaces, among them `version:<text>` and `platform:<key>`,
// each exactly once; other fields are ignored. Fails, saying why, unless the
// comment names exactly `version` and `plataforma`.
base::Resultado<void> comprobar_vinculo(std::string_view comentario, std::string_view version,
                                        std::string_view plataforma);

}  // namespace armadel::actualizacion
