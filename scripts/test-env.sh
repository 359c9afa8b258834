#!/usr/bin/env bash
# Runs one test program with private HOME/XDG folders and, when asked, its own Xvfb display,
# a private D-Bus session with an unlocked Secret Service, and Qt WebEngine allowed to run as root.
#   test-env.sh [--x11] [--keyring] [--webengine] -- program [args...]
set -euo pipefail

x11=0 keyring=0 webengine=0
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) x11=1 ;;
    --keyring) keyring=1 ;;
    --webengine) webengine=1 ;;
    --) shift; break ;;
    *) echo "test-env.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

root=$(mktemp -d "${TMPDIR:-/tmp}/korva-test.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT

export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OMP_NUM_THREADS=1

if [ "$x11" = 1 ]; then
  # A display of the test's own, so parallel tests never move each other's pointer or windows.
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -nolisten unix -noreset 5>"$root/display" \
       >"$root/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$root/display" ] && break
    sleep 0.05
  done
  if ! [ -s "$root/display" ]; then
    echo "test-env.sh: Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1
  fi
  export DISPLAY=":$(head -n1 "$root/display")"
  unset QT_QPA_PLATFORM
  export QT_QPA_PLATFORM=xcb
else
  export DISPLAY=""
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi

if [ "$webengine" = 1 ]; then
  # Tests run as root, where Chromium's sandbox cannot start; the program itself never sets this.
  export QTWEBENGINE_DISABLE_SANDBOX=1
  export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-first-run --disable-background-networking --disable-component-update"
fi

if [ "$keyring" = 1 ]; then
  dbus-run-session -- sh -c 'echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
    korva-keyring "$@" </dev/null &
else
  export DBUS_SESSION_BUS_ADDRESS="disabled:"
  "$@" </dev/null &
fi
child=$!
set +e
wait "$child"
status=$?
exit $status
