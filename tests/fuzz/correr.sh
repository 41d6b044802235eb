#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own build
# folder and runs every target for SECONDS seconds, all at once. Fails when any
# target finds a crash, a broken invariant, a leak or a hang; the input that
# did it is left in <build>/hallazgos/ and the target's log in <build>/registros/.
#
#   tests/fuzz/correr.sh SECONDS [TARGET...]
#
# The committed seed corpus is not modified: each run grows a copy of it.
set -euo pipefail
segundos="${1:?uso: correr.sh SEGUNDOS [OBJETIVO...]}"
shift
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ZURVO_BUILD_FUZZ:-$raiz/build-fuzz}"

mkdir -p "$build"
if ! { CC=clang CXX=clang++ cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZURVO_FUZZ=ON &&
       cmake --build "$build"; } >"$build/construir.log" 2>&1; then
  cat "$build/construir.log"
  exit 1
fi

if [ $# -gt 0 ]; then
  objetivos=("$@")
else
  mapfile -t objetivos < "$build/tests/fuzz/objetivos.txt"
fi

hallazgos="$build/hallazgos"
registros="$build/registros"
trabajo="$build/corpus-trabajo"
mkdir -p "$hallazgos" "$registros"

correr_uno() {
  local o="$1"
  local corpus="$trabajo/$o"
  mkdir -p "$corpus"
  local semillas=("$raiz/tests/fuzz/corpus/$o")
  [ -d "$raiz/tests/fuzz/regresiones/$o" ] && semillas+=("$raiz/tests/fuzz/regresiones/$o")
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build/tests/fuzz/$o" "$corpus" "${semillas[@]}" \
      -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$hallazgos/$o-" \
      >"$registros/$o.log" 2>&1
}

pids=()
for o in "${objetivos[@]}"; do
  correr_uno "$o" &
  pids+=($!)
done

fallos=0
for i in "${!objetivos[@]}"; do
  o="${objetivos[$i]}"
  if wait "${pids[$i]}"; then
    estado="sin hallazgos"
  else
    estado="HALLAZGO (ver $registros/$o.log)"
    fallos=$((fallos + 1))
  fi
  ejecuciones=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$registros/$o.log" | grep -o '[0-9]*$' || echo "?")
  cobertura=$(grep -o 'cov: [0-9]*' "$registros/$o.log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  printf '%-24s %6ss  %10s ejecuciones  cov %6s  %s\n' "$o" "$segundos" "$ejecuciones" "$cobertura" "$estado"
done

if [ "$fallos" -gt 0 ]; then
  echo "$fallos objetivo(s) con hallazgos; entradas en $hallazgos"
  exit 1
fi
