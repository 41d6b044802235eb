#pragma once
// A body in an anonymous memory file, handed to the other process with its
// descriptor: neither side copies it into fresh pages of its own for the transfer.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/descriptor.hpp"

namespace armadel::memfd {

// What makes a memfd's content fixed for good.
inline constexpr int SELLOS_FIJOS = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;

// Writes datos at the start of fd, and `ceros` zero bytes after them, over
// what it held (pages it already has are not made again); false on a failure.
inline bool escribir_desde_el_principio(int fd, std::string_view datos, std::size_t ceros = 0) {
  static constexpr char CEROS[64] = {};
  std::size_t total = datos.size() + ceros;
  std::size_t hecho = 0;
  while (hecho < total) {
    const char* de = hecho < datos.size() ? datos.data() + hecho : CEROS;
    std::size_t cuanto = hecho < datos.size() ? datos.size() - hecho : std::min(total - hecho, sizeof CEROS);
    ssize_t n = pwrite(fd, de, cuanto, static_cast<off_t>(hecho));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    hecho += static_cast<std::size_t>(n);
  }
  return true;
}

// A new memfd holding datos and `ceros` zero bytes after them, all written (no
// holes); empty when it cannot be made. A sealed one can no longer be written,
// shrunk or grown, so its reader may parse it where it lies (see Mapa).
inline base::Descriptor crear_con(std::string_view datos, std::size_t ceros = 0, bool sellado = false) {
  base::Descriptor fd(memfd_create("armadel-canal", MFD_CLOEXEC | (sellado ? MFD_ALLOW_SEALING : 0u)));
  if (!fd) return fd;
  bool bien = escribir_desde_el_principio(fd.fd(), datos, ceros) &&
              (!sellado || fcntl(fd.fd(), F_ADD_SEALS, SELLOS_FIJOS | F_SEAL_SEAL) == 0);
  if (!bien) return base::Descriptor();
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

// A memfd written again and again through one mapping kept from one body to the
// next: pages written once are not faulted in again, which costs far more than
// the copy itself. It can grow but not shrink (sealed so), so a process it is
// lent to cannot cut it under the mapping.
class Reutilizable {
 public:
  static std::unique_ptr<Reutilizable> crear() {
    base::Descriptor fd(memfd_create("armadel-canal", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || fcntl(fd.fd(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) return nullptr;
    return std::unique_ptr<Reutilizable>(new Reutilizable(std::move(fd)));
  }
  Reutilizable(const Reutilizable&) = delete;
  Reutilizable& operator=(const Reutilizable&) = delete;
  ~Reutilizable() {
    if (mapa_) munmap(mapa_, tam_);
  }

  int fd() const { return fd_.fd(); }

  // Writes datos at the start, and `ceros` zero bytes after them, growing the
  // file first when they do not fit; false on a failure.
  bool escribir(std::string_view datos, std::size_t ceros = 0) {
    const std::size_t total = datos.size() + ceros;
    if (total < datos.size()) return false;
    if (total > tam_ && !crecer(total)) return false;
    if (total == 0) return true;  // nothing mapped yet, nothing to write
    if (!datos.empty()) std::memcpy(mapa_, datos.data(), datos.size());
    std::memset(mapa_ + datos.size(), 0, ceros);
    return true;
  }

 private:
  explicit Reutilizable(base::Descriptor fd) : fd_(std::move(fd)) {}

  // The file's size is at least tam_ for good (no shrinking), so the whole
  // mapping stays backed whatever the other process does.
  bool crecer(std::size_t total) {
    auto actual = memfd::tam(fd());
    if (!actual) return false;
    if (*actual < total && ftruncate(fd(), static_cast<off_t>(total)) != 0) return false;
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd(), 0);
    if (p == MAP_FAILED) return false;
    if (mapa_) munmap(mapa_, tam_);
    mapa_ = static_cast<char*>(p);
    tam_ = total;
    return true;
  }

  base::Descriptor fd_;
  char* mapa_ = nullptr;
  std::size_t tam_ = 0;
};

// A read-only mapping of a whole memfd, unmapped with the last holder.
class Mapa {
 public:
  // The mapping of fd when its content is fixed for good (SELLOS_FIJOS), so no
  // other process can change or cut it while it is read, holds at most tam_max
  // bytes and has no holes; nullptr otherwise, and nothing is mapped. Reading a
  // hole would give this process a fresh page of zeros for it: a small sparse
  // file could fill its memory.
  static std::shared_ptr<const Mapa> de_sellado(int fd, std::size_t tam_max = std::numeric_limits<std::size_t>::max()) {
    int sellos = fcntl(fd, F_GET_SEALS);
    if (sellos < 0 || (sellos & SELLOS_FIJOS) != SELLOS_FIJOS) return nullptr;
    // Sealed: the size read now is the size for good.
    auto n = memfd::tam(fd);
    if (!n || *n == 0 || *n > tam_max) return nullptr;
    if (lseek(fd, 0, SEEK_HOLE) != static_cast<off_t>(*n)) return nullptr;
    void* p = mmap(nullptr, *n, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::shared_ptr<const Mapa>(new Mapa(static_cast<const char*>(p), *n));
  }
  // The mapping of the first n bytes (n > 0) of a memfd lent by a process that
  // sealed it against shrinking (Reutilizable), so what is mapped stays backed;
  // nullptr when it cannot be mapped.
  static std::shared_ptr<const Mapa> de_los_primeros(int fd, std::size_t n) {
    void* p = mmap(nullptr, n, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::shared_ptr<const Mapa>(new Mapa(static_cast<const char*>(p), n));
  }
  Mapa(const Mapa&) = delete;
  Mapa& operator=(const Mapa&) = delete;
  ~Mapa() { munmap(const_cast<char*>(datos_), tam_); }

  const char* datos() const { return datos_; }
  std::size_t tam() const { return tam_; }

 private:
  Mapa(const char* d, std::size_t n) : datos_(d), tam_(n) {}
  const char* datos_;
  std::size_t tam_;
};

}  // namespace armadel::memfd
