# Shared helpers for the integration tests (sourced, not a test itself).
# Each test gets: $GAME (the vortrek program), $DEMO (the generated installation) and a
# private copy of the installation with its own HOME, so tests never share state.
# A test that needs an X display sets NEEDS_X=1 before sourcing this file: it then gets a
# private virtual X server, SDL on X, and $title (the game window's title); with
# X_MESSAGE_BOXES=1 too, SDL's message boxes can open on that server.
set -euo pipefail

# The leak checker of the instrumented build stops every thread of the game at its exit and
# scans them. Now and then the checker's own tracer thread faults while doing so (a read at
# a small address inside its range scan), and the game ends with status 134 after "Tracer
# caught signal 11" and "LeakSanitizer has encountered a fatal error". That is the checker
# failing, not the game. On some machines it comes back at the same step of a test on every
# run, so a plain second run is not enough: in the instrumented build a test that fails with
# that message is run once more with the leak checker off (the address and undefined
# behaviour checks stay on), and that run decides. The unit and harness tests still check
# for leaks, and so does every integration run that the tracer gets through.
if [ "${VORTREK_TEST_SANITIZED:-}" = 1 ] && [ -z "${VORTREK_TEST_ATTEMPT:-}" ]; then
  attempt_log=$(mktemp)
  for attempt in 1 2; do
    set +e
    if [ "$attempt" = 1 ]; then
      VORTREK_TEST_ATTEMPT=$attempt bash "$0" "$@" 2>&1 | tee "$attempt_log"
    else
      VORTREK_TEST_ATTEMPT=$attempt ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
        bash "$0" "$@" 2>&1 | tee "$attempt_log"
    fi
    attempt_rc=${PIPESTATUS[0]}
    set -e
    [ "$attempt_rc" != 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$attempt_log" &&
      grep -q "Tracer caught signal" "$attempt_log" || break
    [ "$attempt" = 2 ] ||
      echo "=== the leak checker's tracer faulted at a game's exit: running the test once more without it"
  done
  rm -f "$attempt_log"
  exit "$attempt_rc"
fi

# In a slow build (the sanitizer build sets VORTREK_TEST_SLOWDOWN to a whole factor) every
# wait of a test is that many times longer: sleep and timeout are scaled here, so that the
# tests' own waits need no change.
slowdown=${VORTREK_TEST_SLOWDOWN:-1}
if [ "$slowdown" != 1 ]; then
  scaled() {
    case $1 in
      *[!0-9.]*) echo "$1" ;;
      *) awk -v s="$1" -v f="$slowdown" 'BEGIN { print s * f }' ;;
    esac
  }
  sleep() { command sleep "$(scaled "$1")"; }
  timeout() {
    local opts=()
    while [ $# -gt 0 ]; do
      case $1 in
        -s | -k) opts+=("$1" "$2"); shift 2 ;;
        -*) opts+=("$1"); shift ;;
        *) break ;;
      esac
    done
    local duration
    duration=$(scaled "$1")
    shift
    command timeout "${opts[@]}" "$duration" "$@"
  }
fi

GAME=$1
DEMO=$2
# The golden pictures of the screenshot comparisons, and the comparison tool beside the game.
golden="$(cd "$(dirname "$0")" && pwd)/golden"
compare="$(dirname "$GAME")/vortrek_golden_compare"
WORK=$(mktemp -d /tmp/vortrek_it_XXXXXX)
xvfb_pid=
# Every game a test starts publishes its telemetry page under the test's own name: the machine's
# default names (eight of them) are shared by every game of the user, and tests running side by
# side, some with several games each, would take them all. The pages a killed game leaves go
# with the test.
export VORTREK_TELEMETRY_PAGE="/vortrek_it_page_${WORK##*_}"
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WORK"
  rm -f "/dev/shm${VORTREK_TELEMETRY_PAGE}" "/dev/shm${VORTREK_TELEMETRY_PAGE}"-[0-9]
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${NEEDS_X:-}" = 1 ]; then
  command -v Xvfb >/dev/null || fail "Xvfb is needed"
  command -v xdpyinfo >/dev/null || fail "xdpyinfo is needed"
  # The server picks a free display number itself and reports it, so tests running side by
  # side never race for the same display (as picking a number beforehand can).
  # The server has only its built-in "fixed" font, whose set width is "semicondensed"; SDL's
  # message boxes ask for a "medium-r-normal" one and fail without it. A test that must see
  # (and close) a box sets X_MESSAGE_BOXES=1: its server then also gets that name as an alias
  # of the built-in font.
  font_path=()
  if [ "${X_MESSAGE_BOXES:-}" = 1 ]; then
    mkdir -p "$WORK/xfonts"
    printf '0\n' >"$WORK/xfonts/fonts.dir"
    printf '%s %s\n' -misc-fixed-medium-r-normal--13-120-75-75-c-60-iso8859-1 \
      -misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1 >"$WORK/xfonts/fonts.alias"
    font_path=(-fp "built-ins,$WORK/xfonts")
  fi
  # The servers of tests running side by side start one at a time (a lock held until the new
  # server answers), so that a crowd of starting servers cannot leave one without its display
  # for a moment. The server keeps its default reset when its last client leaves: a test that
  # starts the game twice gets the screen's own mode back for the second start.
  exec 9>>/tmp/vortrek_it_xvfb.lock
  flock -w 120 9 || true
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "${font_path[@]}" 3>"$WORK/display" \
    2>"$WORK/xvfb.log" 9>&- &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$WORK/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "FAIL: Xvfb did not start: $(cat "$WORK/xvfb.log")" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$WORK/display" ] || { echo "FAIL: Xvfb reported no display" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$WORK/display")"
  # Waits (bounded: 30 s) until the display answers a client; fails when it does not. A test
  # that starts the game many times calls it before each start.
  display_ready() {
    for _ in $(seq 1 600); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server ended: $(cat "$WORK/xvfb.log")"
      command sleep 0.05
    done
    fail "the display $DISPLAY does not answer: $(cat "$WORK/xvfb.log")"
  }
  display_ready
  flock -u 9
  exec 9>&-
  unset SDL_VIDEODRIVER
  title="Korvan Vortrek TM 2004 Demo"
else
  # Without a display the game refuses to start unless a display-less driver is chosen on
  # purpose, as the tests do.
  export SDL_VIDEODRIVER=offscreen
fi
cp -r "$DEMO" "$WORK/install"
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
cd "$WORK/install"

# Prints $1 (default 1) UDP port numbers on 127.0.0.1 that are free now, each with the port
# after it free as well, so tests running side by side do not share fixed ports.
free_udp_ports() {
  python3 - "${1:-1}" <<'PYEOF'
import socket, sys
held, ports = [], []
while len(ports) < int(sys.argv[1]):
    a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    a.bind(("127.0.0.1", 0))
    port = a.getsockname()[1]
    held.append(a)
    if port >= 65535:
        continue
    b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        b.bind(("127.0.0.1", port + 1))
    except OSError:
        continue
    held.append(b)
    ports.append(port)
print(" ".join(str(p) for p in ports))
PYEOF
}

# Waits (bounded) until file $1 holds a line matching $2.
wait_for_line() {
  for _ in $(seq 1 $((160 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.125
  done
  return 1
}

# Starts the command "$@" in the background as an operated program: its standard input a
# pipe that say() writes lines to, its output in $WORK/out and $WORK/err, its process id in
# $pid. need FILE PATTERN TEXT waits for a line and fails with TEXT (the program killed) when
# none comes.
start_operated() {
  mkfifo "$WORK/operator"
  "$@" <"$WORK/operator" >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  exec 7>"$WORK/operator"
}
stop() { kill -KILL "$pid" 2>/dev/null || true; }
say() { echo "$1" >&7; }
need() { wait_for_line "$1" "$2" || { stop; fail "$3: $(tail -n 5 "$1"; tail -n 20 "$WORK/err")"; }; }

# The demo profile copied into the per-user save folder as the game's only profile (so no
# profile popup comes first); its file in $profile.
use_demo_profile() {
  local data="$XDG_DATA_HOME/vortrek"
  mkdir -p "$data/Save"
  cp -r Save/Demo "$data/Save/"
  profile="$data/Save/Demo/Demo.PLR"
}

# Sets each "key=value" argument in the profile $profile (key="value"); fails when the profile
# has no such key, so that a renamed key cannot leave a walk on defaults unnoticed.
set_profile_keys() {
  local pair key value
  for pair in "$@"; do
    key=${pair%%=*}
    value=${pair#*=}
    grep -q "^$key=" "$profile" || fail "the profile has no key \"$key\""
    sed -i "s|^$key=\"[^\"]*\"|$key=\"$value\"|" "$profile"
    grep -q "^$key=\"$value\"" "$profile" || fail "the profile's \"$key\" could not be set to $value"
  done
}

# The demo profile as the game's only profile, with its game and query ports picked free
# (the game port in $port): parallel runs of a network test never share a port.
use_demo_profile_on_free_ports() {
  local query
  use_demo_profile
  read -r port query < <(free_udp_ports 2)
  set_profile_keys "Port Start=$port" "Gamespy Query Port Start=$query"
}

# A dedicated server's test: the network peer program beside the game in $peer, no display,
# no sound device.
dedicated_server_setup() {
  peer="$(dirname "$GAME")/vortrek_net_peer"
  [ -x "$peer" ] || fail "the network peer is missing: $peer"
  unset DISPLAY
  export SDL_AUDIODRIVER=dummy
}

# Waits (bounded) for the game started as process $1 to end and sets rc to its exit status
# ("hung" if it did not end, after which it is killed). The bound is generous (a game that
# ends returns at once): 30 s, longer in a slower build, since a machine crowded far beyond
# its cores can take many seconds to let the game notice a closed window and save on the
# way out.
wait_for_exit() {
  for _ in $(seq 1 $((120 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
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

# The game's trace.txt (in the installation or the per-user folders), or nothing yet.
trace_file() { find . "$HOME" -name trace.txt 2>/dev/null | head -n 1; }

# Waits (bounded) until the trace holds a line with the given text.
wait_for_trace() {
  for _ in $(seq 1 120); do
    log=$(trace_file)
    if [ -n "$log" ] && grep -qF "$1" "$log"; then return 0; fi
    sleep 0.25
  done
  return 1
}

# The share (per mille) of a 24-bit BMP's pixels in each colour class, over the picture or
# over the rectangle given in thousandths of its width and height ("x0 y0 x1 y1", top-left
# origin, the far edges excluded), and over the top tenth of the picture:
# "distinct sky grey green light red top_sky dark yellow". Dark (all three channels below
# 48) is the darkest part of grey; yellow is neither red nor green (red and green both
# high, blue low).
bmp_classes() {
  local file=$1 x0=${2:-0} y0=${3:-0} x1=${4:-1000} y1=${5:-1000} width height stride
  width=$(od -An -tu4 -j18 -N4 "$file" | tr -d ' ')
  height=$(od -An -tu4 -j22 -N4 "$file" | tr -d ' ')
  stride=$(( (width * 3 + 3) / 4 * 4 ))
  od -An -v -tu1 -j54 -w"$stride" "$file" | awk -v w="$width" -v h="$height" \
    -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" '
    BEGIN { left = int(w * x0 / 1000); right = int(w * x1 / 1000); top = int(h * y0 / 1000); bottom = int(h * y1 / 1000) }
    {
      y = h - 1 - (NR - 1)  # rows are stored bottom-up
      for (x = 0; x < w; ++x) {
        b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3)
        if (y < h / 10 && b > r + 30 && b >= g) topsky++
        if (x < left || x >= right || y < top || y >= bottom) continue
        n++
        seen[r "," g "," b] = 1
        if (b > r + 30 && b >= g) sky++
        else if (g > r + 15 && g > b + 15) green++
        else if (r > g + 60 && r > b + 60) red++
        else if (r - g < 24 && g - r < 24 && g - b < 24 && b - g < 24) {
          if (r < 170) grey++; else light++
          if (r < 48 && g < 48 && b < 48) dark++
        }
        else if (r > 150 && g > 110 && b < 100) yellow++
      }
    }
    END {
      tops = w * int(h / 10)
      for (k in seen) distinct++
      if (n == 0) n = 1
      printf "%d %d %d %d %d %d %d %d %d\n", distinct, 1000 * sky / n, 1000 * grey / n, 1000 * green / n,
             1000 * light / n, 1000 * red / n, 1000 * topsky / tops, 1000 * dark / n, 1000 * yellow / n
    }'
}

# Starts the game with the given arguments (its stderr in $WORK/game.err), sets pid, and
# waits (bounded) for its window, setting win; fails when no window appears.
window_id() { xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true; }
start_game_window() {
  env --default-signal=INT,HUP,TERM "$GAME" "$@" >/dev/null 2>"$WORK/game.err" &
  pid=$!
  for _ in $(seq 1 120); do
    [ -n "$(window_id)" ] && break
    sleep 0.25
  done
  win=$(window_id)
  [ -n "$win" ] || { kill -KILL $pid 2>/dev/null; fail "no window appeared: $(cat "$WORK/game.err")"; }
}

# How many windows titled "Error" (the game's error boxes) are on the display. SDL names a
# box's window in UTF-8 only, which xdotool's search does not read: xwininfo does.
box_windows() { xwininfo -root -tree 2>/dev/null | grep -c '^ *0x[0-9a-f]* "Error": ' || true; }

# Sends the window manager's close request (WM_DELETE_WINDOW) to the window $1; false when
# the display cannot be opened.
close_window() {
  python3 - "$1" <<'PYEOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
ev = Event()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = int(sys.argv[1])
ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.xclient.format = 32
ev.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, ev.xclient.window, 0, 0, ctypes.byref(ev))
x.XFlush(d)
x.XCloseDisplay(d)
PYEOF
}

# --- The front end on screen: its page lines and golden screenshots ------------------------
# (for tests that started the game with start_game_window and trace level 2)

# The game's F12 pictures so far.
grabs() { find "$XDG_DATA_HOME/vortrek" -maxdepth 1 -name 'GRAB_*.BMP' 2>/dev/null | wc -l; }
# How many times the trace has shown a line with the given text.
trace_lines() { grep -cF "$1" "$(trace_file)" 2>/dev/null || true; }
page_lines() { trace_lines "Front end page \"$1\""; }
# Waits (bounded) until the trace has shown the text $1 at least $2 times; fails when the
# game ends first or it does not come.
wait_for_lines() {
  for _ in $(seq 1 120); do
    [ "$(trace_lines "$1")" -ge "$2" ] && return 0
    kill -0 $pid 2>/dev/null || fail "the game ended by itself: $(cat "$WORK/game.err")"
    sleep 0.25
  done
  fail "\"$1\" was not traced $2 times (trace: $(tail -n 5 "$(trace_file)"))"
}
wait_for_page() { wait_for_lines "Front end page \"$1\"" "$2"; }

# Clicks at (x, y) of the front end's 800 x 600 layout, scaled to the window's width.
click() {
  local width
  width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')
  xdotool mousemove --window "$win" $(($1 * width / 800)) $(($2 * width / 800))
  # The front end reads the buttons once a frame: the press is held over a few frames.
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}

# Clicks at (x, y) until the trace has shown the page $1 at least $2 times (bounded): a
# click is repeated only while the page has not come, and one repeated where it lands on the
# next page hits no gizmo there.
click_until() {
  for _ in $(seq 1 20); do
    click "$3" "$4"
    for _ in $(seq 1 8); do
      [ "$(page_lines "$1")" -ge "$2" ] && return 0
      kill -0 $pid 2>/dev/null || fail "the game ended by itself: $(cat "$WORK/game.err")"
      sleep 0.25
    done
  done
  fail "the page $1 was not shown $2 times (trace: $(tail -n 5 "$(trace_file)"))"
}

# Waits (bounded) until the BMP picture $1 is written whole: its size as its header gives it.
picture_whole() {
  for _ in $(seq 1 40); do
    [ "$(stat -c %s "$1")" = "$(od -An -tu4 -j2 -N4 "$1" | tr -d ' ')" ] && return 0
    sleep 0.05
  done
  return 1
}

# Taps F12 (bounded retries) until a new picture is written whole (its size as its header
# gives it), with the pointer moved off every gizmo, and prints its path; $1 names the
# picture in the messages.
grab_picture() {
  local before grab
  xdotool mousemove --window "$win" 4 4
  for _ in $(seq 1 10); do
    before=$(grabs)
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key F12
    for _ in $(seq 1 40); do
      [ "$(grabs)" -gt "$before" ] && break
      sleep 0.1
    done
    [ "$(grabs)" -gt "$before" ] && break
  done
  grab=$(find "$XDG_DATA_HOME/vortrek" -maxdepth 1 -name 'GRAB_*.BMP' | sort | tail -n 1)
  [ -n "$grab" ] || fail "F12 wrote no picture of $1"
  picture_whole "$grab" || fail "the picture $grab of $1 stayed incomplete"
  echo "$grab"
}

# Takes a picture (grab_picture) and compares it with golden/$1.png; with four more
# arguments only that rectangle of the picture (thousandths of its width and height:
# x0 y0 x1 y1, the far edges excluded) is compared.
shot() {
  local name=$1 grab rect=() width height
  grab=$(grab_picture "$name") || exit 1
  if [ $# -eq 5 ]; then
    width=$(od -An -tu4 -j18 -N4 "$grab" | tr -d ' ')
    height=$(od -An -tu4 -j22 -N4 "$grab" | tr -d ' ')
    rect=(--rect "$(($2 * width / 1000)),$(($3 * height / 1000)),$((($4 - $2) * width / 1000)),$((($5 - $3) * height / 1000))")
  fi
  [ -x "$compare" ] || fail "no comparison tool at $compare"
  "$compare" "${rect[@]}" "$grab" "$golden/$name.png" || fail "$name: the picture differs from its golden one"
}

# --- The attract mode -------------------------------------------------------------------------

# Sets the attract mode up: the demo profile copied into the per-user save folder as the only
# profile (so no profile popup comes first), its lines of "Settings Type", "CURNT Race Length"
# and "$2 Race Length" (the block of the mode's game mode) kept in $before for
# end_with_settings_kept, and Config.ini's [AUTOLAUNCH] MODE=$1 with LAUNCHTIME=3.
attract_setup() {
  use_demo_profile
  settings_keys="Settings Type|$2 Race Length|CURNT Race Length"
  before=$(attract_settings)
  [ "$(echo "$before" | grep -c .)" = 3 ] || fail "the demo profile lacks a setting: $before"
  sed -i "s/^MODE=.*/MODE=$1/; s/^LAUNCHTIME=.*/LAUNCHTIME=3/" Config.ini
  grep -q "^MODE=$1" Config.ini || fail "Config.ini has no [AUTOLAUNCH] MODE"
}
attract_settings() { grep -E "^($settings_keys)=" "$profile"; }

# Presses Escape (bounded: a key reaches the game once a frame) until the trace has shown
# MAIN MENU more than $1 times, then waits for that line: an attract session ended.
escape_to_main_menu() {
  for _ in $(seq 1 20); do
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key Escape
    sleep 0.5
    [ "$(page_lines "MAIN MENU")" -gt "$1" ] && break
  done
  wait_for_page "MAIN MENU" $(($1 + 1))
}

# Ends the game with SIGTERM and fails unless it exits with status 0, the profile lines
# attract_setup kept (key="value") then match $1 (the game mode, "Settings Type", exactly;
# the race lengths within a hundredth, since the option screens' race length slider, bound
# again when the menus come back, writes the value of its thumb's pixel) and nothing was
# traced as an error.
end_with_settings_kept() {
  local after same
  kill -TERM $pid
  wait_for_exit $pid
  [ "$rc" = 0 ] || fail "exit status $rc after SIGTERM: $(cat "$WORK/game.err")"
  after=$(attract_settings)
  same=$(awk -F'"' 'NR == FNR { v[$1] = $2; next }
    { d = $2 - v[$1]; if (d < 0) d = -d
      if ($1 ~ /Settings Type/ ? $2 != v[$1] : d > 0.01) bad = bad " " $1 }
    END { print bad == "" ? "yes" : bad }' <(echo "$1") <(echo "$after"))
  [ "$same" = yes ] || fail "the profile's settings changed ($same): before $1, after $after"
  [ -z "$(errors_besides_quit_guard "$WORK/game.err")" ] || fail "errors were traced: $(cat "$WORK/game.err")"
}

# The lines of the trace or stderr file $1 that say something went wrong, leaving out the
# quit guard's line: a TERM the test sends while a long step holds the game (a load in the
# slow instrumented build) is answered by ending at once, which is the game's answer to the
# test's own signal, not an error of what the test checks.
errors_besides_quit_guard() {
  grep -v -e '^$' -e '^TRACE LEVEL = ' -e 'Quit requested: the game did not reach a point to stop' "$1" || true
}

# --- Gizmos of the installation's screen description ($layout, Options/optionsLayout.osc
# unless a test sets it) ----------------------------------------------------------------
# The middle of the gizmo named $2 on the page $1 ("x y" of the 800 x 600 layout).
gizmo_middle() {
  awk -v page="$1" -v name="$2" '
    $0 == "  PAGE=\"" page "\"" { inpage = 1; next }
    inpage && /^  }$/ { exit }
    inpage && $0 ~ "^ *NAME=\"" { found = ($0 ~ "NAME=\"" name "\"$") }
    inpage && found && /POS-W-H=/ {
      gsub(/[^0-9,]/, ""); split($0, v, ",")
      print int(v[1] + v[3] / 2), int(v[2] + v[4] / 2); exit
    }' "${layout:-Options/optionsLayout.osc}"
}
# "x y w h" of the gizmo named $2 on the page $1.
gizmo_rect() {
  awk -v page="$1" -v name="$2" '
    $0 == "  PAGE=\"" page "\"" { inpage = 1; next }
    inpage && /^  }$/ { exit }
    inpage && $0 ~ "^ *NAME=\"" { found = ($0 ~ "NAME=\"" name "\"$") }
    inpage && found && /POS-W-H=/ { gsub(/[^0-9,]/, ""); gsub(/,/, " "); print; exit }' "${layout:-Options/optionsLayout.osc}"
}
# A walk through the front end's pages: the installation's screen description in $layout, an
# 800 x 600 window (the layout's own size, the second of the display modes the game lists),
# with "vsync" as $1 a frame a refresh (the game's own pacing, not as many frames as the
# machine allows), and one thread of the software rasteriser (its threads would spread each
# frame over every core).
front_end_window() {
  layout=Options/optionsLayout.osc
  [ -f "$layout" ] || fail "no screen description at $layout"
  sed -i 's/^VIDEOMODE=.*/VIDEOMODE=1/' Config.ini
  grep -q '^VIDEOMODE=1$' Config.ini || fail "Config.ini has no VIDEOMODE"
  if [ "${1:-}" = vsync ]; then
    sed -i 's/^VSYNC=.*/VSYNC=1/' Config.ini
    grep -q '^VSYNC=1$' Config.ini || fail "Config.ini has no VSYNC"
  fi
  export LP_NUM_THREADS=1
}
# Clicks the gizmo $2 of the page $1.
click_gizmo() {
  local at
  at=$(gizmo_middle "$1" "$2")
  [ -n "$at" ] || fail "no gizmo \"$2\" on the page \"$1\" in ${layout:-Options/optionsLayout.osc}"
  # shellcheck disable=SC2086
  click $at
}
# Clicks the gizmo $3 of the page $2 until the page $1 is shown once more (bounded).
go() {
  local at
  at=$(gizmo_middle "$2" "$3")
  [ -n "$at" ] || fail "no gizmo \"$3\" on the page \"$2\" in ${layout:-Options/optionsLayout.osc}"
  # shellcheck disable=SC2086
  click_until "$1" $(($(page_lines "$1") + 1)) $at
}
