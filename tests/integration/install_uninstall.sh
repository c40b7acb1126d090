# The setup programs end to end on the demo's install medium: vortrek_inst installs the
# generated installation (plus its manifests and record; the demo has none of the programs
# that get menu entries, so it gets no menu folder either), the game starts in the installed
# folder, and vortrek_uninst removes all of it but the player's files and shows its note.
# Once without a desktop session (the note alone on standard error), once under a virtual X
# display (the note in a window, closed with its OK button as a person would).
NEEDS_X=1
X_MESSAGE_BOXES=1
. "$(dirname "$0")/lib.sh"

INST=$3
UNINST=$4
MEDIUM=$5
export VORTREK_REGISTRY_FILE="$WORK/registry.ini"
menu="$XDG_DATA_HOME/applications/Korvan Vortrek TM 2004 Demo"
# Without VORTREK_UNATTENDED and with the virtual display, the message box is a window;
# without any display or session folder, as a terminal without a desktop has.
x_env=(env -u VORTREK_UNATTENDED)
headless_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u VORTREK_UNATTENDED)

register() {
  cat >"$VORTREK_REGISTRY_FILE" <<REG
[HKEY_LOCAL_MACHINE\\Software\\VM ZEVAZI\\Korvan Vortrek TM 2004 Demo]
Install Dir="$1/"
Installed From="$MEDIUM/"
Folder="Korvan Vortrek TM 2004 Demo"
REG
}

# Installs into $1 with the environment given after it, and checks the tree and entries.
install_into() {
  local target=$1
  shift
  register "$target"
  rc=0
  "$@" "$INST" >"$WORK/inst.out" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "vortrek_inst exited $rc: $(cat "$WORK/inst.out")"
  [ ! -s "$WORK/inst.out" ] || fail "vortrek_inst printed: $(cat "$WORK/inst.out")"
  diff -r --exclude='*.rmp' --exclude=_manifests.lst "$DEMO" "$target" >"$WORK/diff" ||
    fail "the installation differs: $(head -n 20 "$WORK/diff")"
  [ -n "$(find "$target" -name '*.rmp' | head -n 1)" ] || fail "no manifests written"
  [ -f "$target/_manifests.lst" ] || fail "no record of the manifests written"
  [ ! -e "$menu" ] || fail "menu entries for programs the demo does not have: $(ls "$menu")"
}

# The player's files: a profile and a replay in folders of the installation.
add_player_files() {
  mkdir -p "$1/Save/Tester"
  echo "profile" >"$1/Save/Tester/Tester.PLR"
  echo "replay" >"$1/VCR/Tester lap.Vcr"
}

expect_only_player_files() {
  local left expected
  left=$(cd "$1" && find . | sort)
  expected=$(printf '%s\n' . ./Save ./Save/Tester ./Save/Tester/Tester.PLR ./VCR "./VCR/Tester lap.Vcr" | sort)
  [ "$left" = "$expected" ] || fail "after uninstalling, left: $left"
  [ ! -e "$menu" ] || fail "the menu folder stayed"
}

note_for() {
  printf 'Note: Certain files, including player profiles, saved games, car setups and replays will be left on your hard drive at %s .  You may delete these files at your discretion after this uninstall process has finished.' "$(realpath "$1")"
}

# --- Without a display ---------------------------------------------------------------
target="$WORK/games dir/Korvan Vortrek"
install_into "$target" "${headless_env[@]}"

# The game starts on the installed folder as on the generated one.
(
  cd "$target"
  rm -f "$WORK/game.err"
  env -u DISPLAY --default-signal=INT,HUP,TERM SDL_VIDEODRIVER=offscreen "$GAME" trace=2 skipoptions \
    >/dev/null 2>"$WORK/game.err" &
  pid=$!
  wait_for_trace "Entered Game::Restart()" || { kill -KILL $pid; fail "no session on the installed folder"; }
  kill -TERM $pid 2>/dev/null || true
  wait_for_exit $pid
  [ "$rc" = 0 ] || fail "the game exited $rc: $(cat "$WORK/game.err")"
)
add_player_files "$target"

rc=0
"${headless_env[@]}" "$UNINST" >"$WORK/uninst.out" 2>"$WORK/uninst.err" || rc=$?
[ "$rc" = 0 ] || fail "vortrek_uninst exited $rc: $(cat "$WORK/uninst.err")"
expect_only_player_files "$target"
# The note and nothing else: no complaint of display libraries probed for a desktop.
[ "$(cat "$WORK/uninst.err")" = "$(note_for "$target")" ] || fail "not the note alone: $(cat "$WORK/uninst.err")"
echo "headless: OK"

# --- Under the virtual X display ------------------------------------------------------
target="$WORK/x install"
# The top-level windows of the virtual display.
windows() { xwininfo -root -children 2>/dev/null | grep -c '^ *0x' || true; }
windows_before=$(windows)
install_into "$target" "${x_env[@]}"
[ "$(windows)" = "$windows_before" ] || fail "vortrek_inst left a window"
add_player_files "$target"

"${x_env[@]}" "$UNINST" >"$WORK/uninst.out" 2>"$WORK/uninst.err" &
pid=$!
# SDL names the box's window in UTF-8 only, which xdotool's search does not read: the
# window is found in the server's window tree (xwininfo).
box_window() { xwininfo -root -tree 2>/dev/null | awk '/ "Note": / { print $1; exit }'; }
box=
for _ in $(seq 1 120); do
  box=$(box_window)
  [ -n "$box" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.25
done
[ -n "$box" ] || { kill -KILL $pid 2>/dev/null; fail "no window titled Note ($(cat "$WORK/uninst.err"))"; }
boxes=$(xwininfo -root -tree 2>/dev/null | grep -c ' "Note": ' || true)
[ "$boxes" = 1 ] || fail "$boxes windows titled Note"
# OK is the box's default button: Return presses it.
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for_exit $pid
[ "$rc" = 0 ] || fail "vortrek_uninst exited $rc after OK: $(cat "$WORK/uninst.err")"
expect_only_player_files "$target"
grep -qxF "$(note_for "$target")" "$WORK/uninst.err" || fail "the note did not name the folder: $(cat "$WORK/uninst.err")"
echo "under X: OK"
echo OK
