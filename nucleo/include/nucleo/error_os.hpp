#pragma once

#include <string>

namespace nucleo {

// "No such file or directory (os error 2)".
std::string texto_error_os(int errnum);

}  // namespace nucleo
