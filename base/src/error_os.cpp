#include "base/error_os.hpp"

#include <cstring>
#include <string>

namespace base {

std::string texto_error_os(int errnum) {
  char buf[256];
  // GNU strerror_r: thread-safe, may return a static string instead of filling buf.
  const char* d = strerror_r(errnum, buf, sizeof buf);
  std::string s = d ? d : "Unknown error";
  s += " (os error ";
  s += std::to_string(errnum);
  s += ')';
  return s;
}

}  // namespace base
