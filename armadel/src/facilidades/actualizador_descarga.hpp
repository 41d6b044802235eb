#pragma once
// Fetching over HTTPS with libcurl (the system's certificate store; libcurl
// honours the usual proxy variables), bounded in time and size. Plain HTTP is
// allowed only to 127.0.0.1, and only when the configured feed itself is there.

#include <chrono>
#include <cstdint>
#include <string>

#include "base/resultado.hpp"

namespace armadel::actualizacion {

struct Limites {
  std::uint64_t bytes_max;
  std::chrono::seconds tiempo_max;
};

inline constexpr Limites LIMITES_MANIFIESTO = {1u << 20, std::chrono::seconds(15)};
inline constexpr Limites LIMITES_ARCHIVO = {512u << 20, std::chrono::minutes(15)};

struct Politica {
  bool http_local = false;  // the feed is on 127.0.0.1 over plain HTTP
};

// The policy the configured feed sets.
Politica politica_para(const std::string& feed);

// Whether a URL may be fetched under the policy; the reason when not.
base::Resultado<void> url_permitida(const std::string& url, const Politica& p);

// The body of a 2xx answer, or the error text.
base::Resultado<std::string> descargar_en_memoria(const std::string& url, const Politica& p, const Limites& l);
// Writes the body into the open file `fd`; the error text when it fails.
base::Resultado<void> descargar_en_archivo(const std::string& url, const Politica& p, const Limites& l, int fd);

}  // namespace armadel::actualizacion
