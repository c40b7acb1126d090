# The race on screen: the demo profile with the quick-race game mode ("Settings Type" 2)
# and that mode's "Run Sessions" 2 (the race alone) starts, with "skipoptions", straight
# into the race session on the oval (a quick race begins at the first session its Run
# Sessions keep; the demo's own setting begins at qualifying, which has no icon strip),
# the player's car in slot 0 and the computer field around it. The profile's starting view
# is the Swingman behind the player's car. Once the race display runs (from the formation
# lap on), an F12 picture shows the car on the track with the icon strip down the left
# edge and the driving HUD's gauges in the bottom left corner, each measured by its colours
# in its own part of the picture, and with the mirror in place the HUD and the strip are
# not cut off. The HUD's status read-out at the top left (its labels "LAP:", "CURRENT:" and
# "FUEL:" on their dark backing, at the demo's 640 x 480) matches its golden picture; the
# tolerance covers the race showing faintly through the backing, not a missing, smaller or
# moved text. SIGTERM then ends the game with status 0, and the trace (errors only) stays
# empty.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"
shots="$XDG_DATA_HOME/vortrek"

grabs() { find "$shots" -maxdepth 1 -name 'GRAB_*.BMP' 2>/dev/null | wc -l; }

# The demo profile, in the quick-race mode, is the only profile of the per-user folder.
mkdir -p "$shots/Save"
cp -r Save/Demo "$shots/Save/"
profile="$shots/Save/Demo/Demo.PLR"
sed -i 's/^Settings Type="[0-9]*"/Settings Type="2"/' "$profile"
grep -q '^Settings Type="2"$' "$profile" || fail "the demo profile holds no \"Settings Type\""
# Loading the profile copies its game mode's column into the current one race control reads.
sed -i 's/^QUICK Run Sessions="[0-9]*"/QUICK Run Sessions="2"/' "$profile"
grep -q '^QUICK Run Sessions="2"$' "$profile" || fail "the demo profile holds no \"QUICK Run Sessions\""
grep -q '^Starting View="2"$' "$profile" || fail "the demo profile's starting view is not the Swingman"

start_game_window trace=1 skipoptions

# Measures one picture; true when it shows the race display. The regions (thousandths of
# the picture): the player's car below the middle, the strip's slots at the left edge from
# a third of the height down, the large gauge of the HUD in the bottom left corner.
race_shown() {
  local grab=$1 distinct sky grey green light red topsky dark yellow
  read -r distinct sky grey green light red topsky dark yellow <<<"$(bmp_classes "$grab")"
  picture="$distinct colours; sky $sky, grey $grey, green $green, light $light, red $red"
  [ "$distinct" -ge 200 ] && [ "$grey" -ge 200 ] && [ "$sky" -ge 5 ] || return 1
  read -r _ _ _ _ light red _ dark yellow <<<"$(bmp_classes "$grab" 300 500 750 950)"
  car="red $red, light $light"
  [ "$red" -ge 250 ] || return 1
  read -r _ _ grey green light red _ dark yellow <<<"$(bmp_classes "$grab" 0 340 45 500)"
  strip="dark $dark, yellow $yellow, green $green, red $red"
  [ "$dark" -ge 100 ] && [ $((yellow + green + red)) -ge 40 ] || return 1
  read -r _ _ grey _ light _ _ dark _ <<<"$(bmp_classes "$grab" 20 690 210 930)"
  hud="dark $dark, light $light"
  [ "$dark" -ge 350 ] && [ "$light" -ge 40 ] || return 1
}

# Keys reach the game only in the frame loop, and the race display only from the formation
# lap on (before it the pre-race show holds the camera): F12 is tapped, one picture at a
# time, until a picture shows the race. Each tap gets a few seconds for its picture, so on
# a loaded machine a slow frame does not let two taps land together.
shown=
picture= car= strip= hud=
for attempt in $(seq 1 45); do
  kill -0 $pid 2>/dev/null || fail "the game ended by itself: $(cat "$WORK/game.err")"
  before=$(grabs)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key F12
  for _ in $(seq 1 30); do
    [ "$(grabs)" -gt "$before" ] && break
    sleep 0.1
  done
  if [ "$(grabs)" -gt "$before" ]; then
    sleep 0.2  # the file is complete once the next frame runs
    grab=$(find "$shots" -maxdepth 1 -name 'GRAB_*.BMP' | sort | tail -n 1)
    if race_shown "$grab"; then
      shown=$grab
      break
    fi
  fi
  sleep 1
done
kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after SIGTERM: $(cat "$WORK/game.err")"
[ -n "$shown" ] || fail "no picture in $attempt showed the race display; the last: $picture; car: $car;" \
  "strip: $strip; HUD: $hud"
echo "$(basename "$shown"): $picture; car: $car; strip: $strip; HUD: $hud"
width=$(od -An -tu4 -j18 -N4 "$shown" | tr -d ' ')
height=$(od -An -tu4 -j22 -N4 "$shown" | tr -d ' ')
[ "$width x $height" = "640 x 480" ] || fail "the race ran at $width x $height, not the demo's 640 x 480"
[ -x "$compare" ] || fail "no comparison tool at $compare"
# The labels' column of the status block: (6, 6) to (100, 62).
"$compare" --tolerance 64 --rect 6,6,94,56 "$shown" "$golden/race_hud_status_640x480.png" ||
  fail "the HUD's status read-out differs from its golden picture"
log=$(trace_file)
[ -n "$log" ] || fail "no trace.txt written"
[ "$(grep -c . "$log")" = 1 ] || fail "the trace holds errors: $(cat "$log")"
echo OK
