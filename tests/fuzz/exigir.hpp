#pragma once
// What every fuzz target shares: a checked invariant that stops the run, and a
// reader of the control bytes that lead an input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace fuzz {

// A broken invariant is a finding, as much as a crash: say which, then trap so
// that libFuzzer (or the replay) keeps the input.
#define EXIGIR(cond)                                                                \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: no se cumple: %s\n", __FILE__, __LINE__, #cond); \
      std::fflush(stderr);                                                          \
      __builtin_trap();                                                             \
    }                                                                               \
  } while (0)

// Takes control bytes from the front of the input; past its end every byte reads 0.
class Entrada {
 public:
  Entrada(const uint8_t* datos, size_t tam) : p_(datos), n_(tam) {}

  uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // The bytes up to the first `fin` (which is dropped), or all of them.
  std::string_view hasta(uint8_t fin) {
    size_t i = 0;
    while (i < n_ && p_[i] != fin) ++i;
    std::string_view r(reinterpret_cast<const char*>(p_), i);
    size_t tomados = i < n_ ? i + 1 : i;
    p_ += tomados;
    n_ -= tomados;
    return r;
  }
  std::string_view resto() const { return {reinterpret_cast<const char*>(p_), n_}; }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace fuzz
