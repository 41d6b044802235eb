#pragma once

#include <string>

namespace base {

// The folder for temporary files: TMPDIR, or /tmp when TMPDIR is unset or
// empty (an empty value means unset, as for every other path variable).
std::string directorio_temporal();

}  // namespace base
