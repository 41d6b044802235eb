#!/bin/sh
# Runs a command inside a private D-Bus session bus with an unlocked GNOME
# Keyring whose default collection ("login") lives in a throw-away home, so no
# test ever touches the user's own keyring.
#
#   con_llavero.sh [--sin-coleccion-por-defecto] COMMAND [ARG]...
#
# With --sin-coleccion-por-defecto the daemon starts with no password, as it
# does without a login keyring: no collection is the default one.
set -eu
clave=prueba
alias_esperado=/collection/login
if [ "${1:-}" = --sin-coleccion-por-defecto ]; then
  shift
  clave=
  alias_esperado="objectpath '/'"
fi
export CLAVE_LLAVERO="$clave" ALIAS_ESPERADO="$alias_esperado"
casa=$(mktemp -d)
trap 'rm -rf "$casa"' EXIT
HOME=$casa
XDG_DATA_HOME=$casa/.local/share
XDG_CONFIG_HOME=$casa/.config
XDG_CACHE_HOME=$casa/.cache
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

# A non-empty password on standard input makes the daemon create the login
# collection, unlocked, and make it the default one. The daemon may return
# before it owns its bus name; a call made earlier would let the bus start a
# second, bare daemon, so wait for the name first.
dbus-run-session -- sh -c '
  printf %s "$CLAVE_LLAVERO" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  i=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true; do
    i=$((i + 1))
    if [ "$i" -ge 200 ]; then echo "con_llavero: no Secret Service on the bus" >&2; exit 1; fi
    sleep 0.05
  done
  if ! gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.ReadAlias default | grep -qF "$ALIAS_ESPERADO"; then
    echo "con_llavero: the default alias is not $ALIAS_ESPERADO" >&2; exit 1
  fi
  unset CLAVE_LLAVERO ALIAS_ESPERADO
  exec "$@"' con_llavero "$@"
