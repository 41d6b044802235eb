# Debian packages the project needs; sourced by the other scripts.
# shellcheck shell=bash

PAQUETES_CONSTRUIR=(
  cmake ninja-build g++ pkg-config
  libgtk-4-dev libwebkitgtk-6.0-dev libsecret-1-dev libssl-dev libbrotli-dev
  libsimdjson-dev libcurl4-openssl-dev libarchive-dev libglib2.0-dev-bin
)
PAQUETES_PROBAR=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils dbus dbus-x11 libglib2.0-bin gnome-keyring libsecret-tools minisign python3 clang libclang-rt-14-dev clang-format
)

# Installs whichever of the given packages are missing (as root, or through sudo).
instalar_faltantes() {
  local faltan=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
  done
  [ ${#faltan[@]} -eq 0 ] && return 0
  echo "Instalando: ${faltan[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltan[@]}"
}
