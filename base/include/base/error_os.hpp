#pragma once

#include <string>

namespace base {

// The system's text for `errnum` and the number: "No such file or directory
// (os error 2)". Thread-safe; pass the errno of the call that failed.
std::string texto_error_os(int errnum);

}  // namespace base
