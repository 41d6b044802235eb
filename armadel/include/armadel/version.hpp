#pragma once
// The framework's own version, as the page's app.framework_version sees it.

namespace armadel {

inline constexpr const char* VERSION = "2.11.5";

}  // namespace armadel
