#pragma once
// One loopback peer's HTTP request as it arrives.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zurvo {

inline constexpr std::size_t ACCESO_PETICION_MAX = 17408;

// A peer's request within ACCESO_PETICION_MAX bytes. It takes what has arrived
// without waiting, so one thread can read many peers at once.
class LectorDePeticion {
 public:
  // Receives what the peer has sent so far into `trozo` (at least
  // ACCESO_PETICION_MAX bytes, shared by every peer) and keeps it. True once the
  // request is complete: the peer closed its side, a receive failed, the blank
  // line after the headers arrived, or the buffer is full. Bytes sent after
  // that are never read.
  bool recibir(int fd, std::vector<char>& trozo);

  // What was read: the request once complete or once the peer's time is up.
  std::string_view peticion() const { return leidos_; }

 private:
  std::string leidos_;
};

}  // namespace zurvo
