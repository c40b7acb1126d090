# Start-up robustness, case by case against the real game: each row gets its own copy of the
# demo installation, its own HOME and XDG folders, a bounded run (a hang fails the row), and
# checks of the exit status, stderr, the trace and the files left behind. Every row runs;
# the failed ones are listed at the end.
NEEDS_X=1
# Message boxes can open on the test's display (one row shows one), whatever fonts the
# machine has.
X_MESSAGE_BOXES=1
. "$(dirname "$0")/lib.sh"

mnt=
trap '[ -z "$mnt" ] || umount "$mnt" 2>/dev/null || true; cleanup' EXIT

failed=()
row_failed=
# Marks the current row as failed with a reason (the row goes on with its other checks).
bad() {
  echo "  FAIL: $*" >&2
  row_failed=1
}

# A fresh world for one row: $CASE/install (the current folder), $CASE/home with the XDG
# folders; CFG is the per-user Config.ini, DATA the per-user data folder.
new_case() {
  row=$1
  row_failed=
  echo "--- $row"
  CASE="$WORK/cases/$row"
  mkdir -p "$CASE/home"
  cp -r "$DEMO" "$CASE/install"
  export HOME="$CASE/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DATA_HOME="$HOME/.local/share"
  CFG="$XDG_CONFIG_HOME/vortrek/Config.ini"
  DATA="$XDG_DATA_HOME/vortrek"
  cd "$CASE/install"
}
end_case() {
  [ -z "$row_failed" ] || failed+=("$row")
  cd "$WORK"
}

# Every start first waits (bounded) until the test's X server answers, when the row has a
# display: a game that cannot reach it would fail its row for the server's sake.
display_first() { [ -z "${DISPLAY:-}" ] || display_ready; }

# Starts the game in the background (default signal actions, stderr to $CASE/err).
start_game() {
  display_first
  env --default-signal=INT,HUP,TERM "$GAME" "$@" >/dev/null 2>"$CASE/err" &
  pid=$!
}

# Runs the game to its end within $1 seconds; rc is its status, or "hung".
run_game() {
  local limit=$1
  shift
  rc=0
  display_first
  timeout -s KILL "$limit" env --default-signal=INT,HUP,TERM "$GAME" "$@" >/dev/null 2>"$CASE/err" || rc=$?
  [ "$rc" != 137 ] || rc=hung
}

# One whole session: the game starts (trace=2), reaches its frame loop and is ended with
# SIGTERM. rc is the exit status ("hung", or "nostart" when the session never began).
session() {
  start_game trace=2 skipoptions "$@"
  if ! wait_for_trace "Entered Game::Restart()"; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rc=nostart
    return
  fi
  sleep 0.5
  kill -TERM "$pid"
  wait_for_exit "$pid"
}

# The bound in ms: $1 for an idle machine, times the build's slowdown and how crowded it is.
crowded_limit() {
  awk -v base="$1" -v n="$(nproc)" -v f="${VORTREK_TEST_SLOWDOWN:-1}" '
    { load = $1; split($4, r, "/"); if (r[1] > load) load = r[1] }
    END { busy = load / n; if (busy < 1) busy = 1; printf "%d", base * f * busy }' /proc/loadavg
}
# Ends a game started with start_game with SIGTERM and waits for it; sets rc and took (ms).
# The rows check from the trace that the game went through Exit. The time is only a guard
# against a game that ignores the request: a second for an idle machine, times four, and
# longer in proportion when other work keeps the processors busy (the load average above
# the processor count). A sanitizer build runs everything several times slower, its exit
# path too.
term_promptly() { signal_promptly TERM 4000; }
# Sends signal $1 to $pid and waits for the game's end; sets rc and took (ms), and marks the
# row failed when it took longer than $2 ms on an idle machine (crowded_limit).
signal_promptly() {
  local t0 t1 limit
  # The load average lags a sudden crowd by a minute: the processes runnable right now count
  # as well, whichever is the larger.
  limit=$(crowded_limit "$2")
  t0=$(date +%s%N)
  kill -"$1" "$pid"
  for _ in $(seq 1 1000); do
    gone "$pid" && break
    command sleep 0.02
  done
  t1=$(date +%s%N)
  took=$(( (t1 - t0) / 1000000 ))
  wait_for_exit "$pid"
  [ "$took" -le "$limit" ] || bad "ended $took ms after SIG$1 (allowed $limit ms)"
}
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = Z ]; }

# The game left through Exit, or the quit guard ended it when a step held it past the grace.
expect_exit_or_guard() {
  grep -qF -e "Entered Game::Exit()" -e "did not reach a point to stop" "$(trace_file)" ||
    bad "neither Exit nor the quit guard's end in the trace: $(tail -n 3 "$(trace_file)")"
}
expect_rc() { [ "$rc" = "$1" ] || bad "exit status $rc, expected $1: $(tail -c 1500 "$CASE/err")"; }
expect_err() { grep -qiF -- "$1" "$CASE/err" || bad "no '$1' on stderr: $(head -c 600 "$CASE/err")"; }
expect_trace() {
  local log
  log=$(trace_file)
  [ -n "$log" ] && grep -qiF -- "$1" "$log" || bad "no '$1' in the trace"
}
# The per-user data folder's trace, so that rows see where the log went.
data_trace() { echo "$DATA/Log/trace.txt"; }

# --- Config.ini keeps what the player wrote ---------------------------------------------

new_case unreadable_config
mkdir -p "$CFG"
session
expect_rc 0
expect_err "Could not read config file"
[ -d "$CFG" ] || bad "the folder in Config.ini's place was replaced"
end_case

new_case keys_kept
mkdir -p "$(dirname "$CFG")"
sed 's|^\[AUTOLAUNCH\]$|[AUTOLAUNCH]\nVCRCYCLE=1\nVCRFILE=Race 1.Vcr\nIPADDRESS=10.0.0.7\n// my own note|' Config.ini >"$CFG"
for start in 1 2 3; do
  session
  expect_rc 0
  for line in "VCRCYCLE=1" "VCRFILE=Race 1.Vcr" "IPADDRESS=10.0.0.7" "// my own note"; do
    grep -qxF "$line" "$CFG" || bad "start $start lost '$line'"
  done
  rm -f "$(data_trace)"
done
# Nothing changed: the file is not rewritten at all.
before=$(stat -c '%i %Y %s' "$CFG")
sum=$(md5sum <"$CFG")
# A rewrite would show in the modification time's second: one second of the clock, whatever
# the build (not scaled as the waits are).
command sleep 1
session
[ "$(stat -c '%i %Y %s' "$CFG")" = "$before" ] || bad "an unchanged Config.ini was rewritten"
[ "$(md5sum <"$CFG")" = "$sum" ] || bad "Config.ini changed on a start that changed nothing"
end_case

new_case symlinked_config
mkdir -p "$(dirname "$CFG")" "$CASE/dotfiles"
cp Config.ini "$CASE/dotfiles/vortrek.ini"
ln -s "$CASE/dotfiles/vortrek.ini" "$CFG"
for start in 1 2 3; do
  session
  expect_rc 0
  [ -L "$CFG" ] || bad "start $start replaced the link"
  rm -f "$(data_trace)"
done
grep -qF "LOGDIR=$DATA/Log/" "$CASE/dotfiles/vortrek.ini" || bad "the link's target was not written"
end_case

new_case home_trailing_slash
unset XDG_CONFIG_HOME XDG_DATA_HOME
export HOME="$CASE/home/"
for start in 1 2 3; do
  session
  expect_rc 0
  grep -q '//' "$CFG" && bad "start $start wrote a doubled separator: $(grep '//' "$CFG")"
  for key in LOGDIR=Log SAVEDIR=Save REPLAYDIR=VCR; do
    grep -qxF "${key%%=*}=$DATA/${key#*=}/" "$CFG" || bad "start $start: ${key%%=*} left the data folder"
  done
  [ -f "$DATA/Log/trace.txt" ] || bad "start $start: the trace is not in the data folder"
  [ ! -f Log/trace.txt ] || bad "start $start: the trace went into the installation"
  rm -f "$DATA/Log/trace.txt"
done
end_case

new_case overlong_data_folder
long="$CASE/d"
while [ ${#long} -lt 280 ]; do long="${long}d"; done
export XDG_DATA_HOME="$long"
session
expect_rc 0
expect_err "longer than a Config.ini line"
[ -f Log/trace.txt ] || bad "the log folder moved"
grep -qxF 'LOGDIR=Log\' "$CFG" || bad "LOGDIR was changed: $(grep LOGDIR "$CFG")"
end_case

# --- config= names a file that is not a Config.ini ----------------------------------------

config_refused() {  # row, path, what is checked afterwards ("file", "fifo", "char")
  new_case "$1"
  case $3 in
    file) printf 'shopping list\n' >"$2" ;;
    fifo) mkfifo "$2" ;;
    char) mknod "$2" c 1 3 ;;
  esac
  run_game 20 "config=$2" trace=2 skipoptions
  expect_rc 1
  expect_err "refused"
  case $3 in
    file) [ "$(cat "$2")" = "shopping list" ] || bad "the text file was changed" ;;
    fifo) [ -p "$2" ] || bad "the FIFO was replaced" ;;
    char) [ -c "$2" ] || bad "the device node was replaced" ;;
  esac
  [ ! -e "$CFG" ] || bad "a per-user Config.ini was written"
  end_case
}
config_refused config_text_with_blank "$WORK/my notes.txt" file
[ ! -e "$WORK/my" ] || { echo "  FAIL: config= was cut at the blank" >&2; failed+=(config_text_with_blank); }
config_refused config_fifo "$WORK/config.fifo" fifo
config_refused config_device "$WORK/config.dev" char

# --- What the command line holds is said --------------------------------------------------

# An argument nobody reads and a config file that is not there yet are named on stderr; the
# game starts all the same, on a new file made with the defaults.
new_case command_line_said
session --windowed "config=$CASE/new config.ini"
expect_rc 0
expect_err 'the argument "--windowed" was not understood'
expect_err "new config.ini\" does not exist: it is made with the defaults"
[ -f "$CASE/new config.ini" ] || bad "the named config file was not made"
end_case

# --- Special files never hang the game ----------------------------------------------------

special_file() {  # row, file to replace, kind (fifo or char)
  new_case "$1"
  rm -f "$2"
  if [ "$3" = fifo ]; then mkfifo "$2"; else mknod "$2" c 1 5; fi  # 1,5 is /dev/zero
  start_game trace=2 skipoptions
  local ended=
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null || [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ]; then
      ended=1
      break
    fi
    grep -qF "Entered Game::Restart()" "$(trace_file)" 2>/dev/null && break
    sleep 0.2
  done
  [ -n "$ended" ] || kill -TERM "$pid"
  wait_for_exit "$pid"
  [ "$rc" != hung ] || bad "the game hung"
  expect_err "$(basename "$2"): not a file"
  end_case
}
for kind in fifo char; do
  special_file "scene_$kind" Tracks/Oval/Oval.scn $kind
  special_file "archive_$kind" Tracks/Oval/OVAL.MAS $kind
  special_file "dictionary_$kind" Options/GAME.DIC $kind
  special_file "driver_$kind" Season04/Teams/Apex/Apex.rcd $kind
  special_file "texture_$kind" Tracks/Oval/WALL.TGA $kind
done

new_case device_as_installation_config
rm -f Config.ini
ln -s /dev/zero Config.ini
session
[ "$rc" != hung ] || bad "the game hung"
expect_err "not a file"
[ ! -e "$CFG" ] || [ "$(stat -c %s "$CFG")" -lt 65536 ] || bad "Config.ini grew to $(stat -c %s "$CFG") bytes"
end_case

# --- Folder walks end -------------------------------------------------------------------

new_case link_loops
ln -s .. Tracks/Oval/up
ln -s "$PWD/Tracks" Tracks/Oval/self
ln -s ../Tracks Tracks/loop
session
expect_rc 0
end_case

new_case tracks_dir_root
sed -i 's|^TRACKSDIR=.*|TRACKSDIR=/|' Config.ini
run_game 90 trace=2 skipoptions
[ "$rc" != hung ] || bad "the start with TRACKSDIR=/ did not end"
end_case

# --- A quit request during the start ------------------------------------------------------

new_case term_during_walk
for i in $(seq 1 60); do mkdir -p "Tracks/Many/$i/a/b/c"; done
start_game trace=2 skipoptions
wait_for_trace "Entered Game::Enter()" || bad "the game did not start"
term_promptly
expect_rc 0
expect_exit_or_guard
end_case

# --- A quit at every step of a start -------------------------------------------------------
# SIGTERM at each step a start passes through (the title picture, the front end's build, the
# scene's load, a message box, a race) ends the game within the quit grace: it is gone within
# two seconds (more on a crowded or slower machine, as term_promptly allows), no process it
# started is left (a message box's), and its files are whole: every profile ends with its last
# key, Config.ini with its last line, and no temporary file is left behind.

children_of() { cat /proc/"$1"/task/*/children 2>/dev/null || true; }
# Sends $2 (default TERM) to $pid and checks that it and every process it started end within
# the bound, the game with status $1.
quit_now() {
  local kids left
  kids=$(children_of "$pid")
  signal_promptly "${2:-TERM}" 2000
  [ "$1" = any ] || expect_rc "$1"
  for _ in $(seq 1 50); do
    left=
    for k in $kids; do gone "$k" || left="$left $k"; done
    [ -z "$left" ] && break
    command sleep 0.02
  done
  [ -z "$left" ] || bad "processes the game started are left:$left ($(ps -o cmd= -p "${left# }"))"
}
files_whole() {
  local leftover
  leftover=$(find "$DATA" "$XDG_CONFIG_HOME" -iname '*.tmp' 2>/dev/null)
  [ -z "$leftover" ] || bad "temporary files left: $leftover"
  while IFS= read -r -d '' plr; do
    tail -n 1 "$plr" | grep -q '^FFB Joy\[02\] Axis\[07\] Spring Coefficient Neg=' || bad "$plr is cut short"
  done < <(find "$DATA" -name '*.PLR' -print0 2>/dev/null)
  [ ! -e "$CFG" ] || tail -n 1 "$CFG" | grep -q '^VERSION=' || bad "Config.ini is cut short"
}

quit_at() {  # row, the trace text that marks the step, then the game's arguments
  local text=$2
  new_case "quit_at_$1"
  # Without the title picture the front end's build follows its trace line at once.
  [ "$1" != front_end_build ] || rm -f Options/Title.jpg
  shift 2
  start_game trace=2 "$@"
  wait_for_trace "$text" || bad "the start did not reach \"$text\""
  quit_now 0
  expect_exit_or_guard
  files_whole
  end_case
}
quit_at title "Showing the picture"
quit_at front_end_build "Could not show the picture"
quit_at scene_load "Entered VidMan::Init()" skipoptions

# One race holds the single-instance lock while a second start, attended, shows its message
# box: SIGTERM ends that start (status 1: it failed) with its box, SIGKILL of a third start
# takes its box along as well; then SIGTERM ends the race through Post.
new_case quit_at_message_box_and_race
start_game trace=2 skipoptions
first=$pid
wait_for_trace "Entered Game::Restart()" || bad "the session never started"
for signal in TERM KILL; do
  (unset VORTREK_UNATTENDED; exec env --default-signal=INT,HUP,TERM "$GAME" trace=2 skipoptions) \
    >/dev/null 2>"$CASE/box.err" &
  pid=$!
  for _ in $(seq 1 120); do
    [ "$(box_windows)" -ge 1 ] && break
    gone "$pid" && break
    sleep 0.25
  done
  if [ "$(box_windows)" -ge 1 ]; then
    quit_now "$([ $signal = TERM ] && echo 1 || echo any)" $signal
    for _ in $(seq 1 50); do [ "$(box_windows)" = 0 ] && break; command sleep 0.02; done
    [ "$(box_windows)" = 0 ] || bad "the message box outlived the game (SIG$signal)"
  else
    bad "the second start showed no message box: $(cat "$CASE/box.err")"
    kill -KILL "$pid" 2>/dev/null || true
  fi
done
pid=$first
quit_now 0
expect_trace "Entered Game::Post()"
files_whole
end_case

# --- Failures are visible -----------------------------------------------------------------

new_case not_an_installation
mkdir -p "$CASE/empty"
cd "$CASE/empty"
run_game 20 trace=2 skipoptions
expect_rc 1
expect_err "not an installation"
[ ! -e "$CFG" ] || bad "a per-user Config.ini was written"
end_case

new_case no_display
(
  unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
  run_game 30 trace=2 skipoptions
  echo "$rc" >"$CASE/rc"
)
rc=$(cat "$CASE/rc")
expect_rc 1
expect_err "No display"
end_case

new_case empty_scene
: >Tracks/Oval/Oval.scn
run_game 60 trace=2 skipoptions
expect_rc 1
expect_err "Oval.scn"
expect_trace "Entered Game::Exit()"
grep -qF "Entered VidMan::Restart()" "$(trace_file)" && bad "the session went on after the failed load"
end_case

# A texture that is there but holds no picture is named as the file tried, not as the
# fallback name that is not there, and the start ends with a failure.
new_case garbage_texture
head -c 65536 /dev/urandom >Tracks/Oval/ASPHALT.DDS
run_game 60 trace=2 skipoptions
expect_rc 1
expect_err "ASPHALT.DDS"
grep -qF "ASPHALT.BMP" "$CASE/err" && bad "the missing fallback was named: $(grep -F ASPHALT "$CASE/err")"
end_case

# --- Screenshots at run time --------------------------------------------------------------

window_id() { xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true; }
grabs() { find "$1" -maxdepth 1 -name 'GRAB_*.BMP' 2>/dev/null | wc -l; }
# Waits (bounded) for the game's window; win is its id, empty when none came.
wait_for_window() {
  for _ in $(seq 1 120); do
    win=$(window_id)
    [ -n "$win" ] && return 0
    sleep 0.25
  done
  return 1
}
# Waits until the game's frame loop takes keys: F12 is tapped until a picture appears in $1.
first_grab() {
  wait_for_window || return 1
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || return 1
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key F12
    sleep 0.5
    [ "$(grabs "$1")" -ge 1 ] && return 0
  done
  return 1
}

new_case ten_short_taps
start_game trace=1 skipoptions
if first_grab "$DATA"; then
  sleep 0.5
  before=$(grabs "$DATA")
  for _ in $(seq 1 10); do
    xdotool keydown F12
    sleep 0.005
    xdotool keyup F12
    sleep 0.3
  done
  # A busy machine draws slowly: the pictures are waited for (bounded), then a moment more
  # shows whether any extra one follows.
  for _ in $(seq 1 100); do
    [ $(( $(grabs "$DATA") - before )) -ge 10 ] && break
    sleep 0.2
  done
  sleep 1
  [ $(( $(grabs "$DATA") - before )) = 10 ] || bad "ten taps saved $(( $(grabs "$DATA") - before )) pictures"
else
  bad "F12 saved no first picture"
fi
kill -TERM "$pid"
wait_for_exit "$pid"
expect_rc 0
end_case

# The game runs on after a screenshot it could not write: no partial file, a message. F12 is
# tapped (bounded) until the message comes: taps before the frame loop takes keys are lost.
# The full file system is filled once a first picture, written whole, shows the frame loop
# running; that picture stays, so its space is not freed again.
screenshot_fails() {  # how the write is stopped ("ulimit" or "full")
  local kept=0 first
  if [ "$1" = ulimit ]; then
    display_first
    (ulimit -f 64 && exec env --default-signal=INT,HUP,TERM "$GAME" trace=1 skipoptions) >/dev/null 2>"$CASE/err" &
    pid=$!
    wait_for_window || bad "no window"
  else
    start_game trace=1 skipoptions
    if first_grab "$DATA"; then
      first=$(find "$DATA" -maxdepth 1 -name 'GRAB_*.BMP' | head -n 1)
      picture_whole "$first" || bad "the first picture stayed incomplete"
    else
      bad "F12 saved no first picture"
    fi
    kept=$(grabs "$DATA")
    dd if=/dev/zero of="$DATA/fill" bs=1M 2>/dev/null || true
  fi
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key F12
    sleep 0.5
    grep -qF "Could not save screenshot" "$CASE/err" && break
  done
  expect_err "Could not save screenshot"
  kill -0 "$pid" 2>/dev/null || bad "the game ended"
  [ "$(grabs "$DATA")" = "$kept" ] || bad "a partial picture was left: $(ls -l "$DATA"/GRAB_* 2>&1)"
  kill -TERM "$pid" 2>/dev/null || true
  wait_for_exit "$pid"
  expect_rc 0
}

# The window destroyed by another X client: the game ends through Post and Exit, status 0.
new_case window_destroyed
if command -v python3 >/dev/null; then
  start_game trace=2 skipoptions
  wait_for_trace "Entered Game::Restart()" || bad "the session never started"
  wait_for_window || bad "no window"
  python3 - "$win" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
x.XDestroyWindow(d, int(sys.argv[1]))
x.XCloseDisplay(d)
PY
  wait_for_exit "$pid"
  expect_rc 0
  expect_trace "Entered Game::Post()"
  expect_trace "Entered Game::Exit()"
else
  echo "  (skipped: python3 is needed to destroy the window)"
fi
end_case

new_case screenshot_file_size_limit
session  # a first start writes the per-user folders and Config.ini without a limit
screenshot_fails ulimit
end_case

new_case screenshot_full_disk
mnt="$CASE/small"
mkdir -p "$mnt"
# Just over the 256 MB the start asks to be free, then filled once the game runs.
if mount -t tmpfs -o size=260m tmpfs "$mnt" 2>/dev/null; then
  export XDG_DATA_HOME="$mnt"
  DATA="$mnt/vortrek"
  screenshot_fails full
  umount "$mnt" 2>/dev/null || true
else
  echo "  (skipped: no small file system can be mounted here)"
fi
mnt=
end_case

if [ ${#failed[@]} -gt 0 ]; then
  fail "${#failed[@]} rows failed: ${failed[*]}"
fi
echo OK
