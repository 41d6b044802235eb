#!/usr/bin/env bash
# The unit and headless-driver tests under ThreadSanitizer, in their own build
# folder (the end-to-end window tests are left out: WebKit is not built with it).
#
#   tests/tsan/correr.sh [extra ctest arguments]
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ZURVO_BUILD_TSAN:-$raiz/build-tsan}"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURVO_TSAN=ON -DZURVO_WERROR=ON -DZURVO_COMPROBAR_CLAVES=ON >/dev/null
cmake --build "$build"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$raiz/tests/tsan/supresiones.txt" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^e2e\.' "$@"
