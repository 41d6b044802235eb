/*
 * Checks that base::directorio_temporal returns TMPDIR unchanged, trailing slash included. When
 * TMPDIR is unset or empty it falls back to "/tmp".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/temporal.hpp"

namespace {

// Sets TMPDIR for one case and puts the previous value back.
class ConTmpdir {
 public:
  explicit ConTmpdir(const char* valor) {
    // Saves the old value before changing anything, so the destructor can put it back.
    if (const char* v = std::getenv("TMPDIR")) antes_ = v;
    if (valor)
      setenv("TMPDIR", valor, 1);
    else
      unsetenv("TMPDIR");
  }
  ~ConTmpdir() {
    if (antes_)
      setenv("TMPDIR", antes_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  // Empty when TMPDIR was unset, in which case the destructor unsets it again.
  std::optional<std::string> antes_;
};

TEST(DirectorioTemporal, TmpdirVacioCuentaComoSinDefinir) {
  struct Caso {
    const char* tmpdir;
    const char* esperado;
  } casos[] = {
      {nullptr, "/tmp"},
      {"", "/tmp"},
      {"/var/tmp/otra", "/var/tmp/otra"},
      {"/tmp/", "/tmp/"},
  };
  for (const auto& c : casos) {
    // Lives for one loop iteration only, so each case restores TMPDIR before the next one sets it.
    ConTmpdir t(c.tmpdir);
    EXPECT_EQ(base::directorio_temporal(), c.esperado) << (c.tmpdir ? c.tmpdir : "(sin definir)");
  }
}

}  // namespace
