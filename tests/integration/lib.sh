# Shared helpers for the integration tests (sourced, not a test itself).
# Each test gets: $GAME (the vortrek program), $DEMO (the generated installation) and a
# private copy of the installation with its own HOME, so tests never share state.
# A test that needs an X display sets NEEDS_X=1 before sourcing this file: it then runs
# again under xvfb-run, with SDL on X, and gets $title (the game window's title).
if [ "${NEEDS_X:-}" = 1 ] && [ -z "${VORTREK_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is needed" >&2; exit 1; }
  exec env VORTREK_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
if [ "${NEEDS_X:-}" = 1 ]; then
  unset SDL_VIDEODRIVER
  title="Korvan Vortrek TM 2004 Demo"
fi
set -euo pipefail
GAME=$1
DEMO=$2
WORK=$(mktemp -d /tmp/vortrek_it_XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -r "$DEMO" "$WORK/install"
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
cd "$WORK/install"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits (bounded) for the game started as process $1 to end and sets rc to its exit status
# ("hung" if it did not end, after which it is killed).
wait_for_exit() {
  for _ in $(seq 1 80); do
    if [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = Z ] || ! kill -0 "$1" 2>/dev/null; then
      rc=0
      wait "$1" || rc=$?
      return 0
    fi
    sleep 0.25
  done
  kill -KILL "$1" 2>/dev/null || true
  rc=hung
}
