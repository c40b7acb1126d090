# The front end on its own, without "skipoptions": the title picture, then MAIN MENU.
# F12 pictures of MAIN MENU, of OPTIONS after a click on "Options" and of MAIN MENU again
# after "Back" match their golden pictures in tests/integration/golden/ (compared by the
# test tree's vortrek_golden_compare; VORTREK_UPDATE_GOLDEN=1 writes them anew). "Quit"
# opens the quit popup, Escape drops it, "Quit" and Enter end the game with status 0, and
# nothing is traced as an error. Every wait is on the game's own signals: the trace's page
# lines and the screenshot files.
NEEDS_X=1
golden="$(cd "$(dirname "$0")" && pwd)/golden"
. "$(dirname "$0")/lib.sh"
shots="$XDG_DATA_HOME/vortrek"
compare="$(dirname "$GAME")/vortrek_golden_compare"
[ -x "$compare" ] || fail "no comparison tool at $compare"

grabs() { find "$shots" -maxdepth 1 -name 'GRAB_*.BMP' 2>/dev/null | wc -l; }
page_lines() { grep -cF "Front end page \"$1\"" "$(trace_file)" 2>/dev/null || true; }
# Waits (bounded) until the trace has shown the page at least $2 times.
wait_for_page() {
  for _ in $(seq 1 120); do
    [ "$(page_lines "$1")" -ge "$2" ] && return 0
    kill -0 $pid 2>/dev/null || fail "the game ended by itself: $(cat "$WORK/game.err")"
    sleep 0.25
  done
  fail "the page $1 was not shown $2 times (trace: $(tail -n 5 "$(trace_file)"))"
}
# Clicks at (x, y) of the front end's 800 x 600 layout, scaled to the window's width.
width=800
click() {
  width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')
  xdotool mousemove --window "$win" $(($1 * width / 800)) $(($2 * width / 800))
  # The front end reads the buttons once a frame: the press is held over a few frames.
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}
# Taps F12 (bounded retries) until a new picture is written whole (its size as its header
# gives it), with the pointer moved off every gizmo, and compares it with golden/$1.png.
shot() {
  local before grab whole=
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
  grab=$(find "$shots" -maxdepth 1 -name 'GRAB_*.BMP' | sort | tail -n 1)
  [ -n "$grab" ] || fail "F12 wrote no picture of $1"
  for _ in $(seq 1 40); do
    if [ "$(stat -c %s "$grab")" = "$(od -An -tu4 -j2 -N4 "$grab" | tr -d ' ')" ]; then whole=1; break; fi
    sleep 0.05
  done
  [ -n "$whole" ] || fail "the picture $grab of $1 stayed incomplete"
  "$compare" "$grab" "$golden/$1.png" || fail "$1: the picture differs from its golden one"
}

# Clicks at (x, y) until the trace has shown the page $1 at least $2 times (bounded): the
# front end takes no input while a page change fades, and a click repeated where it lands
# on the next page hits no gizmo there.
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

start_game_window trace=2
wait_for_page "MAIN MENU" 1
shot main_menu
click_until "OPTIONS" 1 $((336 + 64)) $((300 + 16))  # "Options"
shot options
click_until "MAIN MENU" 2 $((336 + 64)) $((450 + 16))  # "Back"
shot main_menu

# "Quit", Escape, "Quit" again and Enter. A click that lands while the first popup is still
# up falls on its panel, between its buttons.
click_until "QUIT POPUP" 1 $((336 + 64)) $((350 + 16))
xdotool key Escape
click_until "QUIT POPUP" 2 $((336 + 64)) $((350 + 16))
xdotool key Return
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after \"Quit\" and Enter: $(cat "$WORK/game.err")"
# The title picture came first.
order=$(grep -nE 'Showing the picture .*Title\.jpg|Front end page "MAIN MENU"' "$(trace_file)" | head -n 1)
echo "$order" | grep -qF "Title.jpg" || fail "the title picture was not shown before MAIN MENU: $order"
[ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
echo OK
