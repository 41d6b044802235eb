#pragma once

namespace nucleo {

inline constexpr const char* VERSION = "0.1.0";

}  // namespace nucleo
