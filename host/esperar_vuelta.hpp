#pragma once
// Waiting on a sign-in's listener for the browser's "GET /acceso?<query>".

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/resultado.hpp"
#include "escuchas_de_acceso.hpp"

namespace zurvo {

inline constexpr std::chrono::seconds ACCESO_ESPERA_MAX{600};
inline constexpr std::chrono::seconds ACCESO_LECTURA_TIEMPO{5};
// Peers a wait reads at once; past it, the one held longest is answered on
// what it sent so far and closed.
inline constexpr std::size_t ACCESO_PARES_MAX = 128;

// A peer on loopback: IPv4 127.0.0.0/8, IPv6 ::1, or 127.0.0.0/8 mapped into IPv6.
bool par_en_bucle_local(const sockaddr_storage& direccion);

// Takes the listener of `puerto` and serves loopback peers side by side until
// one sends "GET /acceso?<query>" (the query is the result) or `espera` passes.
// Each peer has `por_par` in all to send its request, and at most
// ACCESO_PARES_MAX are read at once.
base::Resultado<std::string> esperar_vuelta(EscuchasDeAcceso& escuchas, uint16_t puerto,
                                            std::chrono::steady_clock::duration espera,
                                            std::chrono::steady_clock::duration por_par = ACCESO_LECTURA_TIEMPO);

}  // namespace zurvo
