# Shared helpers for the integration tests (sourced, not a test itself).
# Each test gets: $GAME (the vortrek program), $DEMO (the generated installation) and a
# private copy of the installation with its own HOME, so tests never share state.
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
