#pragma once
// A body in an anonymous memory file: written and read by the kernel in one pass,
// so neither side maps fresh pages of its own for the transfer.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace armadel::memfd {

// A new memfd holding datos, and one NUL byte after them when con_nul; -1 when
// it cannot be made.
inline int crear_con(std::string_view datos, bool con_nul = false) {
  int fd = memfd_create("armadel-canal", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t n = write(fd, datos.data() + hecho, datos.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    hecho += static_cast<std::size_t>(n);
  }
  while (con_nul) {
    ssize_t n = write(fd, "", 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    close(fd);
    return -1;
  }
  return fd;
}

// The file's size, or nullopt when it is not a regular file.
inline std::optional<std::size_t> tam(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::size_t>(st.st_size);
}

// Reads exactly n bytes from the start of fd into destino; false on a short read.
inline bool leer(int fd, char* destino, std::size_t n) {
  std::size_t hecho = 0;
  while (hecho < n) {
    ssize_t r = pread(fd, destino + hecho, n - hecho, static_cast<off_t>(hecho));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    hecho += static_cast<std::size_t>(r);
  }
  return true;
}

// The whole content of fd, or nullopt when it cannot be read.
inline std::optional<std::string> leer_todo(int fd) {
  auto n = tam(fd);
  if (!n) return std::nullopt;
  std::string s;
  s.resize(*n);
  if (!leer(fd, s.data(), *n)) return std::nullopt;
  return s;
}

}  // namespace armadel::memfd
