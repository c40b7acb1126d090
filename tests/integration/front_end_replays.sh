# The replays a player records and watches, from MAIN MENU, with the demo profile (which
# records replays) as the only profile, its quick race set to the race alone ("Run Sessions"
# 2: the race's replay and the race's prompts, without a qualifying first), in an 800 x 600
# window:
#   1. two quick races, each begun with Start, driven with the monitor's Drive and left with
#      Escape and Y as soon as the session runs, back to MAIN MENU through the post-race
#      monitor;
#   2. the Replays page lists both sessions' replays, each under its own name (track, session
#      and the time it began), beside the installation's own replay;
#   3. Play on the first race's replay: the playback controls page comes up and a picture
#      grabbed at the replay's first frame drawn (no wait beyond the grab: no timed check)
#      shows the replayed track, not a black window, with the controls drawn over it; the
#      prompts the race showed when it was left are not shown over its replay;
#   4. Escape leaves the replay for MAIN MENU; Exit and Y end the game with status 0.
# Nothing may be traced as an error.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

front_end_window
data="$XDG_DATA_HOME/vortrek"
mkdir -p "$data/Save"
cp -r Save/Demo "$data/Save/"
grep -q '^Record Replays="1"' "$data/Save/Demo/Demo.PLR" || fail "the demo profile does not record replays"
sed -i 's/^QUICK Run Sessions=.*/QUICK Run Sessions="2"/' "$data/Save/Demo/Demo.PLR"
grep -q '^QUICK Run Sessions="2"' "$data/Save/Demo/Demo.PLR" || fail "the demo profile has no quick race Run Sessions"
started=$(date +%s)

# The player's replays in the per-user replay folder (the installation's own left out).
replays() { find "$HOME" -iname '*.vcr' ! -name 'Demo Oval Exhibition.Vcr' 2>/dev/null | sort; }

start_game_window trace=2 sound=off
wait_for_page "MAIN MENU" 1

# 1. Two quick races, each left as soon as it runs, its pace lap's prompts on the screen.
for race in 1 2; do
  go "TEAMDRIVERPAGE" "MAIN MENU" "QUICK RACE"
  go "SELECTCIRCUITPAGE" "TEAMDRIVERPAGE" "CONTINUE"
  restarts=$(trace_lines "Entered Options::Restart()")
  sessions=$(trace_lines "Front end opened over the running session")
  drives=$(trace_lines "Handed over to driving (session 7)")
  # Start begins the session: the track loads (bounded: two minutes on a crowded machine)
  # and the session's monitor comes up over it.
  go "2003_SLPLYR_MONITOR" "SELECTCIRCUITPAGE" "START"
  for _ in $(seq 1 480); do
    [ "$(trace_lines "Front end opened over the running session")" -gt "$sessions" ] && break
    kill -0 $pid 2>/dev/null || fail "the game ended during the loading: $(cat "$WORK/game.err")"
    sleep 0.25
  done
  wait_for_lines "Front end opened over the running session" $((sessions + 1))
  [ "$(trace_lines "Entered Options::Restart()")" = $((restarts + 1)) ] || fail "the race did not start once"
  # Drive on the monitor (clicked again until the race is driven: the monitor's first frames
  # may come before it takes input).
  for _ in $(seq 1 10); do
    [ "$(trace_lines "Handed over to driving (session 7)")" -gt "$drives" ] && break
    click_gizmo "2003_SLPLYR_MONITOR" "DRIVE"
    for _ in $(seq 1 12); do
      [ "$(trace_lines "Handed over to driving (session 7)")" -gt "$drives" ] && break
      sleep 0.25
    done
  done
  [ "$(trace_lines "Handed over to driving (session 7)")" -gt "$drives" ] || fail "Drive did not start the race"
  # A few seconds of the session are recorded.
  sleep 3
  opened=$(trace_lines "Quit confirmation opened")
  for _ in $(seq 1 10); do
    [ "$(trace_lines "Quit confirmation opened")" -gt "$opened" ] && break
    xdotool key Escape
    for _ in $(seq 1 12); do
      [ "$(trace_lines "Quit confirmation opened")" -gt "$opened" ] && break
      sleep 0.25
    done
  done
  [ "$(trace_lines "Quit confirmation opened")" -gt "$opened" ] ||
    fail "Escape did not open the race's quit confirmation (trace: $(tail -n 5 "$(trace_file)"))"
  setups=$(trace_lines "Entered Game::Setup()")
  xdotool key y
  wait_for_page "POST RACE MONITOR" "$race"
  go "MAIN MENU" "POST RACE MONITOR" "BACK TO MAIN"
  # The session's Post, which writes its replay, has run through once the menus' Setup begins.
  wait_for_lines "Entered Game::Setup()" $((setups + 1))
  [ "$(replays | grep -c .)" = "$race" ] || fail "after race $race the replays are: $(replays)"
done
# Every page the flow asked for after the start is in the installation (while the descriptions
# are read, a tab bar may ask for a page not read yet).
missing=$(sed -n '/Front end page "MAIN MENU"/,$p' "$(trace_file)" | grep -F "is not in the screen descriptions" || true)
[ -z "$missing" ] || fail "the flow asked for missing pages: $missing"
# The title picture belongs to the game's start, not to the way back from a race.
[ "$(trace_lines "Showing the picture")" = 1 ] || fail "the title picture was shown again: $(grep -F "Showing the picture" "$(trace_file)")"

# 2. Both replays are listed, each under its own name.
first=$(basename "$(replays | head -n 1)" .Vcr)
second=$(basename "$(replays | tail -n 1)" .Vcr)
case "$first" in "Demo Oval Race "*) ;; *) fail "the first replay is named \"$first\"" ;; esac
[ "$first" != "$second" ] || fail "both replays are named \"$first\""
# The installation's replay, copied to the per-user folder at the start, is taken out: the
# list then holds the two races only, the first of them in its first row.
find "$HOME" -name 'Demo Oval Exhibition.Vcr' -delete
go "REPLAY" "MAIN MENU" "REPLAYS"
for name in "$first" "$second"; do
  wait_for_lines "Replay list row \"$name\"" 1
done

# 3. The first race's replay played: seen within a second of its first frame, the controls
#    drawn over it, no prompt of the recorded race (yellow message lines) shown as live.
read -r lx ly lw _ <<<"$(gizmo_rect "REPLAY" "REPLAY FILES")"
[ -n "$lw" ] || fail "no replay list in $layout"
click $((lx + lw / 2)) $((ly + 9))
sleep 0.3
# Counted before Play: the replay's track may load before the controls page is seen here.
frames=$(trace_lines "The replay is drawn under")
go "REPLAY CONTROLS" "REPLAY" "PLAY REPLAY"
grep -F "Playing the replay" "$(trace_file)" | tail -n 1 | grep -qF "$first.Vcr" ||
  fail "another replay was played: $(grep -F "Playing the replay" "$(trace_file)")"
# The replay's track loads (bounded: two minutes on a crowded machine).
for _ in $(seq 1 480); do
  [ "$(trace_lines "The replay is drawn under")" -gt "$frames" ] && break
  kill -0 $pid 2>/dev/null || fail "the game ended during the loading: $(cat "$WORK/game.err")"
  sleep 0.25
done
wait_for_lines "The replay is drawn under" $((frames + 1))
shown=$(date +%s%N)
grab=$(grab_picture "the replay")
elapsed=$((($(date +%s%N) - shown) / 1000000))
echo "the replay's picture was taken ${elapsed} ms after its first frame"
read -r distinct sky _ green _ _ _ dark _ <<<"$(bmp_classes "$grab")"
[ "$dark" -lt 900 ] && [ "$distinct" -gt 50 ] && [ "$((sky + green))" -gt 50 ] ||
  fail "the replay is not seen: $distinct colours, sky $sky, green $green, dark $dark per mille ($grab)"
read -r _ _ _ _ light _ _ _ yellow <<<"$(bmp_classes "$grab" 200 60 800 260)"
[ "$yellow" -lt 20 ] || fail "message lines are shown over the replay: yellow $yellow per mille ($grab)"
# The transport row's buttons are drawn: the Play button's blue face with its light caption
# ("Play", some 18 per mille of the button) on it, where the replayed road has neither.
read -r tx ty tw th <<<"$(gizmo_rect "REPLAY CONTROLS" "PLAYBACK")"
[ -n "$th" ] || fail "no Play button on the controls page in $layout"
read -r _ face _ _ light _ _ _ _ <<<"$(bmp_classes "$grab" $((tx * 1000 / 800)) $((ty * 1000 / 600)) \
  $(((tx + tw) * 1000 / 800)) $(((ty + th) * 1000 / 600)))"
[ "$face" -gt 500 ] && [ "$light" -gt 8 ] ||
  fail "the replay's controls are not drawn: blue $face, light $light per mille ($grab)"

# 4. Escape leaves the replay for MAIN MENU; Exit and Y end the game.
menus=$(page_lines "MAIN MENU")
for _ in $(seq 1 20); do
  [ "$(page_lines "MAIN MENU")" -gt "$menus" ] && break
  xdotool key Escape
  sleep 0.5
done
wait_for_page "MAIN MENU" $((menus + 1))
go "EXIT CONFIRM" "MAIN MENU" "EXIT"
xdotool key y
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after Exit and Y: $(cat "$WORK/game.err")"
[ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
echo "run time: $(($(date +%s) - started)) s"
echo OK
