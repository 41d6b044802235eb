#pragma once
// The loopback sign-in return: the registry of pending listeners, opening one,
// and waiting on one for the browser's "GET /acceso?<query>".

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/resultado.hpp"

namespace zurvo {

inline constexpr std::chrono::seconds ACCESO_ESPERA_MAX{600};
inline constexpr std::chrono::seconds ACCESO_LECTURA_TIEMPO{5};
inline constexpr std::size_t ACCESO_PETICION_MAX = 17408;
inline constexpr std::size_t ACCESO_CONSULTA_MAX = 16384;
inline constexpr int ACCESO_COLA = 128;
// Peers a wait reads at once; past it, the one held longest is answered on
// what it sent so far and closed.
inline constexpr std::size_t ACCESO_PARES_MAX = 128;

inline constexpr const char* ACCESO_INUTILIZABLE = "el estado del acceso quedó inutilizable";

// Listening sockets by port, at most one at a time. Whoever takes a socket out
// owns it and closes it.
class EscuchasDeAcceso {
 public:
  EscuchasDeAcceso() = default;
  EscuchasDeAcceso(const EscuchasDeAcceso&) = delete;
  EscuchasDeAcceso& operator=(const EscuchasDeAcceso&) = delete;
  ~EscuchasDeAcceso();

  // Closes every listener held, then holds `socket` for `puerto`. When the
  // registry is unusable, closes `socket` and answers ACCESO_INUTILIZABLE.
  nucleo::Resultado<void> registrar(uint16_t puerto, int socket);
  // Takes the listener of `puerto` out: -1 when there is none.
  nucleo::Resultado<int> tomar(uint16_t puerto);

  // Tests reach the state a failed holder leaves behind through it.
  friend struct EstadoDePrueba;

 private:
  std::mutex m_;
  bool inutilizable_ = false;
  std::map<uint16_t, int> escuchas_;
};

// The process-wide registry, created empty on first use.
EscuchasDeAcceso& escuchas_de_acceso();

// Every byte an ASCII letter or digit or one of % & + - . = _ ~ (empty passes).
bool consulta_valida(std::string_view consulta);

// The query of a request as read from a connection ("GET /acceso?<query>" on
// its first line); nothing when the request is not found.
std::optional<std::string> consulta_de(std::string_view peticion);

// A peer on loopback: IPv4 127.0.0.0/8, IPv6 ::1, or 127.0.0.0/8 mapped into IPv6.
bool par_en_bucle_local(const sockaddr_storage& direccion);

// Opens a listener on 127.0.0.1 on a port the system chooses and registers it.
nucleo::Resultado<uint16_t> abrir_escucha(EscuchasDeAcceso& escuchas);

// Takes the listener of `puerto` and serves loopback peers side by side until
// one sends "GET /acceso?<query>" (the query is the result) or `espera` passes.
// Each peer has `por_par` in all to send its request, and at most
// ACCESO_PARES_MAX are read at once.
nucleo::Resultado<std::string> esperar_vuelta(EscuchasDeAcceso& escuchas, uint16_t puerto,
                                              std::chrono::steady_clock::duration espera,
                                              std::chrono::steady_clock::duration por_par = ACCESO_LECTURA_TIEMPO);

}  // namespace zurvo
