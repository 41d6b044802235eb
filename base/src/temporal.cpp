/*
 * Returns TMPDIR when set and non-empty, otherwise "/tmp".
 */
#include "base/temporal.hpp"

#include <cstdlib>

namespace base {

std::string directorio_temporal() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace base
