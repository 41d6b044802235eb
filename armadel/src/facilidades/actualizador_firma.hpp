#pragma once
// Checking a minisign signature: Ed25519 over the file (legacy "Ed") or over its
// BLAKE2b-512 digest ("ED"), then the global signature over the signature and
// the trusted comment. The key is the configured one: the base64 of a minisign
// public-key file.

#include <optional>
#include <string>

namespace armadel::actualizacion {

// Standard padded base64; nullopt when the text is not base64.
std::optional<std::string> decodificar_base64(std::string_view texto);

// nullopt when the signature (the text of a .minisig file) verifies the file at
// `ruta` against `clave_publica_b64`; otherwise why not.
std::optional<std::string> verificar_firma(const std::string& clave_publica_b64, const std::string& firma,
                                           const std::string& ruta);

}  // namespace armadel::actualizacion
