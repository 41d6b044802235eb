#pragma once
// The embedded file table, generated at build time, and serving a request from it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace armadel {

struct Recurso {
  std::string_view clave;    // "/" + path relative to the front-end directory
  const uint8_t* datos;      // stored bytes
  std::size_t tam;           // stored length
  std::size_t tam_original;  // length once decompressed
  bool comprimido;           // stored with Brotli
};

struct PaginaConHashes {
  std::string_view clave;
  std::span<const std::string_view> hashes;
};

// A static open-addressing table; slot positions come from the build.
struct ConjuntoRecursos {
  std::span<const Recurso> recursos;
  std::span<const int32_t> ranuras;                  // -1 empty, else index into recursos
  std::span<const std::string_view> hashes_scripts;  // one CSP source per script file
  std::span<const PaginaConHashes> hashes_por_pagina;

  const Recurso* buscar(std::string_view clave) const;
  // The file's bytes, decompressed when stored compressed.
  std::string contenido(const Recurso& r) const;
};

// The hash shared by the generator and the lookup (64-bit FNV-1a).
constexpr uint64_t hash_clave(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

struct Cabecera {
  std::string nombre;
  std::string valor;
};

struct RespuestaRecurso {
  int estado = 200;
  std::string tipo_mime;
  std::vector<Cabecera> cabeceras;
  std::string cuerpo;
};

struct Contexto;

// Serves a request path of the app scheme; fails when even "/index.html" is missing.
base::Resultado<RespuestaRecurso> servir_recurso(const Contexto& ctx, std::string_view ruta);

// The policy header value: the configured policy with every script hash (and the
// page's own) appended to script-src.
std::string politica_para_pagina(const Contexto& ctx, std::string_view clave_pagina);

// Percent-decoding of a request path ("%20" becomes a space); invalid escapes stay.
std::string decodificar_porcentajes(std::string_view s);

std::string tipo_mime_de(std::string_view clave);

}  // namespace armadel
