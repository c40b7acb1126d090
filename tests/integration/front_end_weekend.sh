# A first start through the front end as a newcomer meets it, in two starts of the game
# (no "skipoptions", "sound=off" so that no music tag or sound timing enters the pictures),
# in an 800 x 600 window:
#   1. the first start shows the new-profile popup over the players' page (its picture
#      matches its golden one);
#   2. the name "Tester" and three details are typed, Tab moving between the inputs, and Add
#      makes the profile "Tester/Tester.PLR" in the per-user save folder, which the players'
#      page then shows as its only profile (the stand-in "Player" the first start made for
#      want of any gave way to it);
#   3. options: imperial units, one graphics detail a step down (the preset reads "Custom"),
#      the music volume at the middle of its slider, "Steer Left" bound to K through the
#      capture popup; the display page matches its golden picture; Exit and Enter end the
#      first start with status 0 and the profile holds them;
#   between the starts "Output Race Statistics" is turned on in the profile file (no screen
#   sets it, and the race writes its results file only with it on);
#   the second start opens "Tester" without the profile popup, at MAIN MENU, its display
#   page matching the first start's golden picture;
#   4. Quick Race: car 24, then three opponents, no formation lap, "Cloudy" and the race
#      length at its left end on the circuit page, which matches its golden picture;
#   5. Start: the quick race's default "Qualify & Race" weekend begins with qualifying, which
#      the monitor names; Garage on the session's monitor, the rear-left spring one step up,
#      saved as "Test Setup", Back and Exit to the monitor, whose grid shows the four cars;
#      Drive, and Escape leaves qualifying for its results (their headings and the four cars);
#      Continue goes on to the race, which the trace and the monitor name, with the four cars
#      on the race's grid; Drive;
#   6. the computer field races its six laps from the standing start round the player's car
#      parked in its grid spot until the leader's checkered flag is traced; Escape and Y leave
#      the race; the post-race monitor's results show their headings and the four cars; Back
#      to Main;
#   7. Exit and Y end the second start with status 0: the profile holds the options and the
#      quick race's choices, the setup file the changed spring, and the per-user "Results"
#      folder one results file with the four cars and the pace car whose check block sums
#      the bytes before it.
# Under the sanitizers step 6 leaves the race at once (its frames are several times slower),
# and then no results file may be written (a race left before half its length).
# Spin boxes are stepped until the trace shows the wanted value (each press is traced with
# what the box shows), so a slow frame that repeats a held press does not throw a step off.
# Every gizmo is found by its NAME and POS-W-H in the installation's screen description, so
# that a layout change moves the clicks with it. Nothing may be traced as an error and the
# descriptions must read without an osc.err.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

layout=Options/optionsLayout.osc
sanitized=0
[ -z "${VORTREK_TEST_SANITIZED:-}" ] || sanitized=1
[ -f "$layout" ] || fail "no screen description at $layout"

# Clicks the down (left) or up (right) arrow, $3, of the spin box $2 on the page $1.
spin() {
  local x y w h
  read -r x y w h <<<"$(gizmo_rect "$1" "$2")"
  [ -n "$h" ] || fail "no spin box \"$2\" on the page \"$1\" in $layout"
  case $3 in
    down) click $((x + h / 2)) $((y + h / 2)) ;;
    up) click $((x + w - h / 2)) $((y + h / 2)) ;;
  esac
  sleep 0.3
}
save_folder() { find "$HOME" -type d -name Save -path '*vortrek*' 2>/dev/null | head -n 1; }
profile_file() { find "$HOME" -path '*/Tester/Tester.PLR' 2>/dev/null | head -n 1; }
# Exit, then the key $1 (Return by default: the confirmation's Yes): the game ends with
# status 0.
exit_game() {
  go "EXIT CONFIRM" "MAIN MENU" "EXIT"
  xdotool key "${1:-Return}"
  wait_for_exit $pid
  [ "$rc" = 0 ] || fail "exit status $rc after Exit and Enter: $(cat "$WORK/game.err")"
}
# Level-1 trace lines (errors) also go to stderr, $WORK/game.err.
no_errors() {
  [ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
  [ -z "$(find . "$HOME" -name osc.err 2>/dev/null)" ] ||
    fail "the screen descriptions gave errors: $(cat "$(find . "$HOME" -name osc.err | head -n 1)")"
}

# How many presses the trace has shown of the spin box $1, and the last value shown.
spin_lines() { grep -ciF "Spin box \"$1\" shows" "$(trace_file)" 2>/dev/null || true; }
spin_shown() { grep -iF "Spin box \"$1\" shows" "$(trace_file)" | tail -n 1 | sed 's/.* shows "\(.*\)"$/\1/'; }
# Presses the arrow $3 (down or up) of the spin box $2 on the page $1, waiting for the trace
# of each press, until the box shows a text that matches the pattern $4 (at most $5 presses,
# 30 by default).
spin_to() {
  local n before
  for n in $(seq 1 "${5:-30}"); do
    before=$(spin_lines "$2")
    spin "$1" "$2" "$3"
    for _ in $(seq 1 20); do
      [ "$(spin_lines "$2")" -gt "$before" ] && break
      sleep 0.1
    done
    [ "$(spin_lines "$2")" -gt "$before" ] || fail "a press of \"$2\" was not traced"
    # shellcheck disable=SC2254
    case "$(spin_shown "$2")" in $4) return 0 ;; esac
  done
  fail "\"$2\" never showed \"$4\" (shown: $(grep -iF "Spin box \"$2\" shows" "$(trace_file)" | sed 's/.* shows //' | sort -u | tr '\n' ' '))"
}
# The middle y of each text row, one a line, inside the rectangle "x y w h" $2 of the picture
# $1: the rows are the bands of lines that hold light pixels (the lists write light text on
# a dark ground), so neither the row height nor the font is written in here.
text_rows() {
  python3 - "$1" $2 <<'PYEOF'
import struct, sys
path, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:6])
data = open(path, 'rb').read()
offset, = struct.unpack_from('<I', data, 10)
width, height = struct.unpack_from('<ii', data, 18)
bpp, = struct.unpack_from('<H', data, 28)
step = bpp // 8
stride = (width * step + 3) & ~3
def pixel(x, y):
    yy = height - 1 - y if height > 0 else y
    at = offset + yy * stride + x * step
    return data[at:at + 3]
def light(p):
    return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2] > 160
bands, start = [], None
for y in range(y0, y0 + h):
    ink = any(light(pixel(x, y)) for x in range(x0, x0 + w))
    if ink and start is None:
        start = y
    if not ink and start is not None:
        bands.append((start, y))
        start = None
for top, bottom in bands:
    print((top + bottom) // 2)
PYEOF
}

# The middle y of the text row $2 (0 the first) inside the rectangle $3 of the picture $1.
text_row_middle() {
  local rows
  rows=$(text_rows "$1" "$3") || return 1
  [ "$(echo "$rows" | grep -c .)" -gt "$2" ] || { echo "only $(echo "$rows" | grep -c .) rows of text"; return 1; }
  echo "$rows" | sed -n "$(($2 + 1))p"
}

[ -z "$(find "$HOME" -name '*.PLR')" ] || fail "the per-user folder already holds a profile"
# The pictures are of an 800 x 600 window, the layout's own size (the second of the display
# modes the game lists).
sed -i 's/^VIDEOMODE=.*/VIDEOMODE=1/' Config.ini
grep -q '^VIDEOMODE=1$' Config.ini || fail "Config.ini has no VIDEOMODE"
# With vertical sync on, as a player would run it, the game draws a frame a refresh (the
# virtual display's driver does not wait, the game's own pacing does), not as many as the
# machine allows, for the minutes of the race; and the software rasteriser's own threads
# would spread each frame over every core: one is enough here.
sed -i 's/^VSYNC=.*/VSYNC=1/' Config.ini
grep -q '^VSYNC=1$' Config.ini || fail "Config.ini has no VSYNC"
export LP_NUM_THREADS=1
started=$(date +%s)

# --- The first start ---------------------------------------------------------------------
start_game_window trace=2 sound=off
# 1. The new-profile popup over the players' page.
wait_for_page "PROFILE ADD" 1
shot weekend_profile_add

# 2. The name and three details, Tab between the inputs, then Add.
click_gizmo "PROFILE ADD" "NEW NAME"
sleep 0.3
xdotool type --delay 250 Tester
# The front end reads its keys once a frame: each key is held over a few frames.
for detail in 1970-01-01 Springfield "Team Test"; do
  sleep 0.3
  xdotool key --delay 200 Tab
  sleep 0.5
  xdotool type --delay 250 "$detail"
done
sleep 0.3
click_gizmo "PROFILE ADD" "ADD"
for _ in $(seq 1 40); do
  [ -n "$(profile_file)" ] && break
  sleep 0.25
done
plr=$(profile_file)
[ -n "$plr" ] || fail "Add made no Tester/Tester.PLR: $(find "$HOME" -name '*.PLR')"
case "$plr" in "$(save_folder)"/Tester/Tester.PLR) ;; *) fail "the profile is not in the save folder: $plr" ;; esac
# Tab went from each input to the next.
for key in 'Birth Date="1970-01-01"' 'Home Town="Springfield"' 'Team Name="Team Test"'; do
  grep -qF "$key" "$plr" || fail "the profile lacks $key: $(grep -E '^(Birth Date|Home Town|Team Name)=' "$plr")"
done
shot weekend_players_tester
# The stand-in gave way to Tester (looked for after the picture: Add removes it just after
# writing Tester, within the same frame).
[ -z "$(find "$HOME" -name Player.PLR)" ] || fail "the first start's stand-in Player stayed beside Tester"
width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')
[ "$width" = 800 ] || fail "the window is $width pixels wide, not 800"

go "MAIN MENU" "2003_PLAYERS_GENERAL" "BACK"

# 3. Options: imperial units, one graphics detail a step down (the preset then reads
#    "Custom"), the music volume at the middle of its slider; the display page's picture.
go "OPTIONS" "MAIN MENU" "OPTIONS"
go "GAME OPTIONS" "OPTIONS" "TO GAME OPTIONS"
spin_to "GAME OPTIONS" "APP_SpinBox_GameOpt_Units" up "Imperial"
go "OPTIONS" "GAME OPTIONS" "BACK"
go "DISPLAY OPTIONS" "OPTIONS" "TO DISPLAY OPTIONS"
spin_to "DISPLAY OPTIONS" "APP_SpinBox_GraphOpt_PlayerDetail" down "Low"
# The preset box reads the details again on its next frames.
sleep 0.5
shot weekend_display_options
go "OPTIONS" "DISPLAY OPTIONS" "BACK"
go "SOUND OPTIONS" "OPTIONS" "TO SOUND OPTIONS"
click_gizmo "SOUND OPTIONS" "APP_Slider_Sound_MusicVolume"
sleep 0.3
go "OPTIONS" "SOUND OPTIONS" "BACK"
# "Steer Left" (the list's third row) bound to K through the capture popup: the row is found
# in a picture of the list.
go "CONTROL OPTIONS" "OPTIONS" "TO CONTROL OPTIONS"
go "CONTROL ASSIGNMENT" "CONTROL OPTIONS" "ASSIGN CONTROLS"
read -r lx ly lw lh <<<"$(gizmo_rect "CONTROL ASSIGNMENT" "CONTROL LIST")"
[ -n "$lh" ] || fail "no control list in $layout"
# The rows' first column, inside the list's frame.
row_y=$(text_row_middle "$(grab_picture "the control list")" 2 "$((lx + 4)) $((ly + 2)) $((lw / 2)) $((lh - 4))") ||
  fail "the control list's rows were not found: $row_y"
click_until "POPUP_CONTROL_SET" 1 $((lx + lw / 4)) "$row_y"
sleep 0.5
xdotool key --delay 200 k
wait_for_page "CONTROL ASSIGNMENT" 2
go "CONTROL OPTIONS" "CONTROL ASSIGNMENT" "BACK"
go "OPTIONS" "CONTROL OPTIONS" "BACK"
go "MAIN MENU" "OPTIONS" "BACK"
exit_game
# The options are in the profile the exit saved.
key_value() { grep "^$1=" "$plr" | head -n 1 | cut -d'"' -f2; }
options_kept() {
  [ "$(key_value "Measurement Units")" = 1 ] || fail "Measurement Units is $(key_value "Measurement Units"), not imperial"
  [ "$(key_value "Basic Display")" = 0 ] || fail "Basic Display is $(key_value "Basic Display"), not Custom"
  local music
  music=$(key_value "Music Volume")
  awk -v v="$music" 'BEGIN { exit !(v >= 0.3 && v <= 0.7) }' || fail "Music Volume is $music, not the slider's middle"
  [ "$(key_value "Control - Steer Left")" = "(0, 37)" ] || fail "Steer Left is $(key_value "Control - Steer Left"), not K"
}
options_kept
no_errors
grep -q '^Output Race Statistics=' "$plr" || fail "the profile has no Output Race Statistics key"

# Between the starts: the results file is written only with this key on.
sed -i 's/^Output Race Statistics=.*/Output Race Statistics="1"/' "$plr"
log=$(trace_file)
mv "$log" "$WORK/trace.first.txt"

# --- The second start --------------------------------------------------------------------
start_game_window trace=2 sound=off
wait_for_page "MAIN MENU" 1
[ "$(page_lines "PROFILE ADD")" = 0 ] || fail "the second start showed the new-profile popup"
[ "$(page_lines "POPUP_ADDPROFILE_FORCED")" = 0 ] || fail "the second start forced a new profile"
# The options were kept: the display page looks as it did when the first start changed it.
go "OPTIONS" "MAIN MENU" "OPTIONS"
go "DISPLAY OPTIONS" "OPTIONS" "TO DISPLAY OPTIONS"
shot weekend_display_options
go "OPTIONS" "DISPLAY OPTIONS" "BACK"
go "MAIN MENU" "OPTIONS" "BACK"

# 4. Quick Race: car 24; three opponents, the shortest race, no formation lap, cloudy.
go "TEAMDRIVERPAGE" "MAIN MENU" "QUICK RACE"
spin_to "TEAMDRIVERPAGE" "APP_SpinBox_DriverSelect" up "*024 *"
go "SELECTCIRCUITPAGE" "TEAMDRIVERPAGE" "CONTINUE"
spin_to "SELECTCIRCUITPAGE" "APP_SpinBox_GameOpt_Opponents" down "3"
# The starting position follows the field: a place beyond it becomes the field's last. A slow
# frame can turn a click on Opponents into a held press that passes below three, so the place
# is set for the picture rather than left to where the field passed.
spin_to "SELECTCIRCUITPAGE" "APP_SpinBox_GameOpt_QRStartPos" up "4"
spin_to "SELECTCIRCUITPAGE" "APP_SpinBox_RaceCond_FormationLap" down "No Formation Lap"
spin_to "SELECTCIRCUITPAGE" "APP_SpinBox_RaceCond_Weather" up "Cloudy"
# The race length slider pressed at its left end.
read -r sx sy _ sh <<<"$(gizmo_rect "SELECTCIRCUITPAGE" "APP_Slider_GameOpt_RaceLength")"
[ -n "$sh" ] || fail "no race length slider in $layout"
click "$sx" $((sy + sh / 2))
sleep 0.5
shot weekend_circuit

# 5. Start: the session's first monitor page; Garage: the rear-left spring one step up,
#    saved as "Test Setup"; Back, and Exit to the monitor, whose grid holds the four cars;
#    Drive, and Escape and Y leave the race at once for the post-race monitor.
go "2003_SLPLYR_MONITOR" "SELECTCIRCUITPAGE" "START"
wait_for_lines 'Session shown: "Qualifying"' 1
go "BASIC GARAGE" "2003_SLPLYR_MONITOR" "GARAGE"
spin_to "BASIC GARAGE" "APP_SpinBox_Garage_RLSpring" up "* lbs/in" 1
spring=$(spin_shown "APP_SpinBox_Garage_RLSpring")
go "GARAGE SAVE SETUP" "BASIC GARAGE" "SETUP FILES"
click_gizmo "GARAGE SAVE SETUP" "SETUP NAME"
sleep 0.3
xdotool type --delay 250 "Test Setup"
sleep 0.3
click_gizmo "GARAGE SAVE SETUP" "SAVE"
setup="$(dirname "$plr")/Settings/Oval/Test Setup.svm"
for _ in $(seq 1 40); do
  [ -f "$setup" ] && break
  sleep 0.25
done
[ -f "$setup" ] || fail "Save wrote no $setup: $(find "$(dirname "$plr")" -name '*.svm')"
go "BASIC GARAGE" "GARAGE SAVE SETUP" "BACK"
go "MONITORPAGE" "BASIC GARAGE" "EXIT"
read -r gx gy gw gh <<<"$(gizmo_rect "MONITORPAGE" "RACE GRID")"
[ -n "$gh" ] || fail "no race grid in $layout"
sleep 0.5
rows=$(text_rows "$(grab_picture "the monitor's grid")" "$gx $gy $gw $gh" | wc -l)
[ "$rows" = 4 ] || fail "the monitor's grid shows $rows cars, not 4"
# Qualifying driven and left at once: Escape (outside a race nothing asks) until its results
# show; the results list holds its headings and the four cars.
for _ in $(seq 1 5); do
  [ "$(trace_lines "Handed over to driving (session 5)")" -ge 1 ] && break
  click_gizmo "MONITORPAGE" "DRIVE"
  for _ in $(seq 1 12); do
    [ "$(trace_lines "Handed over to driving (session 5)")" -ge 1 ] && break
    sleep 0.25
  done
done
[ "$(trace_lines "Handed over to driving (session 5)")" -ge 1 ] || fail "Drive did not start qualifying"
for _ in $(seq 1 10); do
  [ "$(page_lines "POST RACE MONITOR")" -ge 1 ] && break
  xdotool key Escape
  for _ in $(seq 1 12); do
    [ "$(page_lines "POST RACE MONITOR")" -ge 1 ] && break
    sleep 0.25
  done
done
wait_for_page "POST RACE MONITOR" 1
read -r gx gy gw gh <<<"$(gizmo_rect "POST RACE MONITOR" "RESULTS GRID")"
[ -n "$gh" ] || fail "no results grid in $layout"
# Read inside the list's frame and left of its scroll bar (light lines and arrows); after the
# list's one-second "simulating" message.
results_rows() {
  sleep 1.5
  text_rows "$(grab_picture "$1")" "$((gx + 4)) $((gy + 4)) $((gw - 28)) $((gh - 8))" | wc -l
}
rows=$(results_rows "the qualifying results")
[ "$rows" = 5 ] || fail "the qualifying results show $rows rows, not the headings and 4 cars"
# Continue: on to the race, named by the trace and the monitor, its grid the four cars.
go "MONITORPAGE" "POST RACE MONITOR" "CONTINUE"
wait_for_lines "Next session: Race" 1
wait_for_lines 'Session shown: "Race"' 1
read -r mx my mw mh <<<"$(gizmo_rect "MONITORPAGE" "RACE GRID")"
sleep 0.5
rows=$(text_rows "$(grab_picture "the race's grid")" "$mx $my $mw $mh" | wc -l)
[ "$rows" = 4 ] || fail "the race's grid shows $rows cars, not 4"
go "MONITORPAGE" "MONITORPAGE" "DRIVE"

# 6. The computer field races its laps from the standing start round the player's car,
#    parked in its grid spot, until the leader takes the checkered flag (the shortest quick
#    race on the oval is six laps, four to six minutes); Escape and Y then leave the race.
#    Under the sanitizers the game's frames are several times slower and its race would
#    take far longer: there the race is left at once, as a player may leave it (race control
#    and the results file run instrumented in the unit tests' harness races).
race_to_flag=$((1 - sanitized))
if [ "$race_to_flag" = 1 ]; then
  green=$(date +%s)
  for _ in $(seq 1 2400); do
    [ "$(trace_lines "took the chequered flag")" -ge 1 ] && break
    kill -0 $pid 2>/dev/null || fail "the game ended during the race: $(cat "$WORK/game.err")"
    sleep 0.25
  done
  [ "$(trace_lines "took the chequered flag")" -ge 1 ] ||
    fail "the leader took no checkered flag within 10 minutes (trace: $(tail -n 5 "$(trace_file)"))"
  echo "the race to the flag: $(($(date +%s) - green)) s"
fi
# Escape until the race's quit confirmation opens (a tap read while the race still starts
# is lost), then Y.
confirming() {
  [ "$(trace_lines "Quit confirmation opened")" -gt "$(trace_lines "Quit confirmation withdrawn")" ]
}
for _ in $(seq 1 10); do
  confirming && break
  xdotool key Escape
  for _ in $(seq 1 12); do
    confirming && break
    sleep 0.25
  done
done
confirming || fail "Escape did not open the race's quit confirmation (trace: $(tail -n 5 "$(trace_file)"))"
xdotool key y
wait_for_lines "Quit confirmed: leaving the session" 1
wait_for_page "POST RACE MONITOR" 2
if [ "$race_to_flag" = 1 ]; then
  # The race's results: the headings and the four cars.
  rows=$(results_rows "the race's results")
  [ "$rows" = 5 ] || fail "the race's results show $rows rows, not the headings and 4 cars"
fi
go "MAIN MENU" "POST RACE MONITOR" "BACK TO MAIN"

# 7. Exit and Y end the game with status 0.
exit_game y
no_errors
# The circuit page's choices were the race's: the current settings the sessions read hold
# them as the quick race's own do.
for key in "Opponents" "Formation Lap"; do
  [ "$(key_value "CURNT $key")" = "$(key_value "QUICK $key")" ] ||
    fail "CURNT $key is $(key_value "CURNT $key"), the circuit page chose $(key_value "QUICK $key")"
done
[ "$(key_value "CURNT Opponents")" = 3 ] || fail "the race was set for $(key_value "CURNT Opponents") opponents, not 3"
# The saved setup: the rear springs were alike, and only the left one was stepped, one
# setting up. Under the sanitizers a frame can take longer than the spin box's repeat delay,
# so that the one click counts as a held press and steps on: there the left spring is only
# required to stand above the right one.
corner_spring() { awk -v c="[$1]" '$0 == c { on = 1; next } /^\[/ { on = 0 } on && /^SpringSetting=/ { sub(/.*=/, ""); print; exit }' "$setup"; }
right=$(corner_spring REARRIGHT)
left=$(corner_spring REARLEFT)
if [ "$sanitized" = 0 ]; then spring_ok=$([ -n "$right" ] && [ "$left" = $((right + 1)) ] && echo 1)
else spring_ok=$([ -n "$right" ] && [ -n "$left" ] && [ "$left" -gt "$right" ] && echo 1); fi
[ "$spring_ok" = 1 ] ||
  fail "the saved setup lacks the changed rear-left spring ($spring): REARLEFT $(corner_spring REARLEFT), REARRIGHT $(corner_spring REARRIGHT)"
[ "$(find "$HOME" -name 'Tester.PLR' | wc -l)" = 1 ] || fail "more than one Tester profile: $(find "$HOME" -name '*.PLR')"
grep -q '^Output Race Statistics="1"' "$plr" || fail "the second start lost Output Race Statistics"
# The profile holds the options of the first start and the quick race's choices.
options_kept
for key in "Vehicle File=VEHICLES\\STOCK\\CAR24.VEH" "QUICK Opponents=3" "QUICK Formation Lap=0" "QUICK Weather=3"; do
  [ "$(key_value "${key%%=*}")" = "${key#*=}" ] || fail "${key%%=*} is $(key_value "${key%%=*}"), not ${key#*=}"
done
length=$(key_value "QUICK Race Length")
awk -v v="$length" 'BEGIN { exit !(v > 0 && v < 0.1) }' || fail "QUICK Race Length is $length, not the shortest"
results=$(find "$XDG_DATA_HOME/vortrek" -path '*Results*' -type f)
if [ "$race_to_flag" = 0 ]; then
  # A race left before half its length writes no results file.
  [ -z "$results" ] || fail "a results file was written: $results"
else
  # One results file: the four cars and the pace car, its check block summing the bytes
  # before it.
  [ "$(echo "$results" | grep -c .)" = 1 ] || fail "not one results file: $results"
  python3 - "$results" <<'PY' || fail "the results file does not hold the race: $(cat "$results")"
import re, sys
data = open(sys.argv[1], "rb").read()
at = data.rfind(b"[SCS]")
if at < 0:
    sys.exit("no check block")
m = re.search(rb"S-C=\((\d+),(\d+)\)\s+Result=(-?\d+)", data[at:])
if not m:
    sys.exit("the check block reads no S-C and Result")
k, mod, result = int(m.group(1)), int(m.group(2)), int(m.group(3))
total = 0
for b in data[:at]:
    total = (total + b * k) & 0xFFFFFFFF
    k = (k + 1) % mod
if total >= 1 << 31:
    total -= 1 << 32
if total != result:
    sys.exit(f"the check block's sum {result} is not the bytes' {total}")
text = data[:at].decode("latin-1")
slots = text.count("[Slot]")
if slots != 5:
    sys.exit(f"{slots} slots, not the four cars and the pace car")
laps = [int(v) for v in re.findall(r"^Total Laps=(-?\d+)", text, re.M)]
if max(laps, default=0) < 6:
    sys.exit(f"no car ran the race's laps: {laps}")
PY
fi
echo "run time: $(($(date +%s) - started)) s"
echo OK
