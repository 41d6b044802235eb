#!/bin/sh
# Whole-file runs of the core: reading and profiling, the fingerprint against
# `openssl dgst -sha256`, and peak memory. Generated files go to $DIR
# (default /tmp) and are never committed.
#   bench/nucleo/correr.sh [BUILD_DIR]
set -eu
BUILD=${1:-build-nucleo}
DIR=${DIR:-/tmp}
B="$BUILD/bench/nucleo"
[ -f "$DIR/ref5m.csv" ] || "$B/generar_csv" 5000000 "$DIR/ref5m.csv"
cat "$DIR/ref5m.csv" > /dev/null   # warm the page cache: the figures are CPU figures
echo "== reading and profiling, 5,000,000 rows"
for i in 1 2 3; do "$B/perfilar_archivo" "$DIR/ref5m.csv" 2>&1 >/dev/null; done
echo "== one thread"
"$B/perfilar_archivo" "$DIR/ref5m.csv" --hilos 1 2>&1 >/dev/null
echo "== fingerprint against openssl"
for i in 1 2 3; do
  /usr/bin/time -f "openssl dgst -sha256: %e s" openssl dgst -sha256 "$DIR/ref5m.csv" > /dev/null
  "$B/huella_archivo" "$DIR/ref5m.csv" > /dev/null
done
if [ "${GRANDE:-0}" = 1 ]; then
  [ -f "$DIR/ref45m.csv" ] || "$B/generar_csv" 45000000 "$DIR/ref45m.csv"
  cat "$DIR/ref45m.csv" > /dev/null
  echo "== peak memory, 466 MB and 4.2 GB"
  /usr/bin/time -f "peak RSS %M KiB" "$B/perfilar_archivo" "$DIR/ref5m.csv" 2>&1 >/dev/null
  /usr/bin/time -f "peak RSS %M KiB" "$B/perfilar_archivo" "$DIR/ref45m.csv" 2>&1 >/dev/null
  /usr/bin/time -f "peak RSS %M KiB" "$B/perfilar_archivo" "$DIR/ref45m.csv" --muestra 1000000 2>&1 >/dev/null
fi
