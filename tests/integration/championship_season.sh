# A championship through the front end, in one start of the game (the demo profile as the only
# profile, an 800 x 600 window, "sound=off"), on the shortest season race the rules allow:
# three opponents, the race length at its least (the game's least race, three laps), the
# race alone ("Run Sessions" 2: qualifying is simulated for the grid), no grid walk, no
# formation lap, no failures.
#   1. MAIN MENU, Championship, New Season, the team-and-driver page's Continue, the next race,
#      the drivers' standings (every entrant at 0 points), the makes' standings, Start: the
#      championship monitor; Next Session passes qualifying over to the race; Drive;
#   2. the race is left before its green flag (Escape, Y): nothing is scored, the season stays
#      at its race, and Back to Main;
#   3. Championship, Resume: the drivers' standings before the race read as they did before
#      the race that was left (every entrant at 0 points); Start, Drive, and Space skips the
#      pace lap that follows the start lights;
#   4. after the green flag the race is left (Escape, Y): the post-race results complete the
#      race for the field; Standings, the championship monitor's Standings: the drivers'
#      standings after the race give every entrant the points of the season's scoring table
#      for its place (with the lap-leading bonuses), and the makes' page follows;
#   5. Exit and Y end the game with status 0; the saved season ("Championship.bch") holds
#      each entrant's place and points as the standings page showed them, and the player's
#      totals count one race.
# The pages' lists are read back from the trace (each standings row is traced as shown).
# Nothing may be traced as an error. The walk reads no outside input that the other walks do
# not (the season's file is written and read by its unit tests, instrumented too): it runs in
# the plain build only, about 70 s of wall time and 70 s of CPU time (the game, the display
# and the tools) on a busy machine.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"
[ -z "${VORTREK_TEST_SANITIZED:-}" ] || { echo "the plain build runs this walk"; exit 0; }

front_end_window vsync
use_demo_profile
set_profile_keys "CHAMP Opponents=3" "CHAMP Race Length=0.001" "CHAMP Run Sessions=2" "CHAMP Grid Walkthrough=0" \
  "CHAMP Formation Lap=0" "CHAMP Failure Rate=0"
started=$(date +%s)
monitor="2003_CHAMPIONSHIP_MONITOR_(P)"

# The drivers' standings rows ("position "name" points") of the scope $1 (season or this
# race) the trace showed last: the last $2 rows.
standings() { grep -F "Drivers' standings ($1): " "$(trace_file)" | tail -n "$2" | sed 's/.*): //'; }
# Escape until the race's quit confirmation opens (a tap read while the race still loads is
# lost), then Y: the race is left for the post-race monitor.
leave_race() {
  local left
  left=$(trace_lines "Quit confirmed: leaving the session")
  for _ in $(seq 1 10); do
    [ "$(trace_lines "Quit confirmation opened")" -gt "$(trace_lines "Quit confirmation withdrawn")" ] && break
    xdotool key Escape
    for _ in $(seq 1 8); do
      [ "$(trace_lines "Quit confirmation opened")" -gt "$(trace_lines "Quit confirmation withdrawn")" ] && break
      sleep 0.25
    done
  done
  xdotool key y
  wait_for_lines "Quit confirmed: leaving the session" $((left + 1))
}
# Drive on the page $1 (bounded retries) until the race is handed over to the player once more.
drive() {
  local driven
  driven=$(trace_lines "Handed over to driving (session 7)")
  for _ in $(seq 1 5); do
    click_gizmo "$1" "DRIVE"
    for _ in $(seq 1 12); do
      [ "$(trace_lines "Handed over to driving (session 7)")" -gt "$driven" ] && return 0
      sleep 0.25
    done
  done
  fail "Drive did not start the race (trace: $(tail -n 5 "$(trace_file)"))"
}
# From the race's pre-race drivers' standings to the championship monitor: the rows shown.
prerace() {
  wait_for_page "CH_PRERACE DRIVER STANDINGS" "$1"
  sleep 0.5
  shown=$(standings season 4)
  go "CH_PRERACE CONSTRUCTOR STANDINGS" "CH_PRERACE DRIVER STANDINGS" "CONTINUE"
  go "$monitor" "CH_PRERACE CONSTRUCTOR STANDINGS" "START"
}

start_game_window trace=2 sound=off
wait_for_page "MAIN MENU" 1

# 1. A new season to its race.
go "CHAMPIONSHIP MAIN" "MAIN MENU" "CHAMPIONSHIP"
go "TEAMDRIVERPAGE" "CHAMPIONSHIP MAIN" "NEW SEASON"
go "CH_RESUME" "TEAMDRIVERPAGE" "CONTINUE"
go "CH_PRERACE DRIVER STANDINGS" "CH_RESUME" "CONTINUE"
prerace 1
before=$shown
[ "$(echo "$before" | grep -c ' 0$')" = 4 ] || fail "a new season's standings are not four entrants at 0 points: $before"
for _ in $(seq 1 5); do
  [ "$(trace_lines "Next session: Race")" -ge 1 ] && break
  click_gizmo "$monitor" "NEXT SESSION"
  for _ in $(seq 1 12); do
    [ "$(trace_lines "Next session: Race")" -ge 1 ] && break
    sleep 0.25
  done
done
wait_for_lines "Next session: Race" 1
drive "$monitor"

# 2. Left before the green flag: not scored.
leave_race
[ "$(trace_lines "Race session phase 5")" = 0 ] || fail "the race reached its green flag before it was left"
wait_for_page "POST RACE MONITOR" 1
go "MAIN MENU" "POST RACE MONITOR" "BACK TO MAIN"

# 3. Resumed: the standings as they were.
go "CHAMPIONSHIP MAIN" "MAIN MENU" "CHAMPIONSHIP"
go "CH_RESUME" "CHAMPIONSHIP MAIN" "RESUME"
go "CH_PRERACE DRIVER STANDINGS" "CH_RESUME" "CONTINUE"
prerace 2
[ "$shown" = "$before" ] || fail "the race left before the green changed the standings: before $before, after $shown"
drive "$monitor"

# 4. Left after the green flag: the results complete the race; the standings give the points.
# The pace lap skipped as the prompt offers (Space), as soon as it runs: the green comes at once.
for _ in $(seq 1 240); do
  [ "$(trace_lines "Race session phase 5")" -ge 1 ] && break
  kill -0 $pid 2>/dev/null || fail "the game ended during the race's start: $(cat "$WORK/game.err")"
  [ "$(trace_lines "Race session phase 3")" -ge 1 ] && xdotool key space
  sleep 0.25
done
wait_for_lines "Race session phase 5" 1
echo "the green flag: $(($(date +%s) - started)) s"
# Escape and Y leave the race. The front end may also take over by itself once the race runs
# (the player's car, which nobody drives after the pace lap, stops or is hit and leaves the
# race): then there is nothing left to leave. Bounded: a minute.
for _ in $(seq 1 30); do
  [ "$(page_lines "POST RACE MONITOR")" -ge 2 ] && break
  if [ "$(trace_lines "Quit confirmation opened")" -gt "$(( $(trace_lines "Quit confirmation withdrawn") + $(trace_lines "Quit confirmed: leaving the session") ))" ]; then
    xdotool key y
  else
    xdotool key Escape
  fi
  for _ in $(seq 1 8); do
    [ "$(page_lines "POST RACE MONITOR")" -ge 2 ] && break
    sleep 0.25
  done
done
wait_for_page "POST RACE MONITOR" 2
go "$monitor" "POST RACE MONITOR" "CHAMPIONSHIP"
go "CH_POSTRACE DRIVER STANDINGS" "$monitor" "STANDINGS"
sleep 0.5
after=$(standings season 4)
go "CH_POSTRACE CONSTRUCTOR STANDINGS" "CH_POSTRACE DRIVER STANDINGS" "CONTINUE"
click_gizmo "CH_POSTRACE CONSTRUCTOR STANDINGS" "CONTINUE"
wait_for_page "CHAMPIONSHIP MAIN" 3

# 5. Exit: the saved season.
go "MAIN MENU" "CHAMPIONSHIP MAIN" "BACK"
go "EXIT CONFIRM" "MAIN MENU" "EXIT"
xdotool key y
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after Exit and Y: $(cat "$WORK/game.err")"
[ -z "$(errors_besides_quit_guard "$WORK/game.err")" ] || fail "errors were traced: $(cat "$WORK/game.err")"
season=$(find "$XDG_DATA_HOME/vortrek" -name Championship.bch | head -n 1)
[ -n "$season" ] || fail "no Championship.bch was saved"
python3 - "$season" Season04/game.gdb "$after" <<'PY' || fail "the saved season does not hold the race's points: $(cat "$season")"
import re, sys
text = open(sys.argv[1]).read()
table = [int(v) for v in re.findall(r"^\s*Place\d+=(\d+)", open(sys.argv[2]).read().split("SeasonScoringInfo", 1)[1].split("}", 1)[0], re.M)]
shown = {}
for line in sys.argv[3].splitlines():
    m = re.match(r'(\d+) "(.*)" (-?\d+)$', line)
    if not m:
        sys.exit(f"a standings row reads {line!r}")
    shown[m.group(2).upper()] = int(m.group(3))
entrants = []
for block in re.split(r"\n\s*\n", text):
    if not re.search(r"^\[(PLAYER|OPPONENT\d\d)\]", block, re.M):
        continue
    field = lambda key: re.search(rf"^{key}=(.*)$", block, re.M | re.I)
    name = field("NAME").group(1).strip('"').upper()
    place = field("FINISHPOSITION00")
    if place is None:
        sys.exit(f"{name} has no place in the race")
    entrants.append((name, int(place.group(1)), int(field("FINISHPOINTS00").group(1)),
                     int(field("SEASONPOINTS").group(1)), int(field("LAPSLEAD").group(1))))
if len(entrants) != 4:
    sys.exit(f"{len(entrants)} entrants, not the player and three opponents")
most = max(e[4] for e in entrants)
for name, place, points, season, led in entrants:
    want = table[place - 1] + (5 if led > 0 else 0) + (5 if led == most else 0)
    if points != want or season != want:
        sys.exit(f"{name}: place {place} scored {points} ({season} in the season), the table gives {want}")
    if shown.get(name) != season:
        sys.exit(f"{name}: the standings page showed {shown.get(name)}, the season holds {season}")
if sorted(e[1] for e in entrants) != [1, 2, 3, 4]:
    sys.exit(f"the places are not 1 to 4: {entrants}")
if not re.search(r"^TotalRaces=1$", text, re.M | re.I):
    sys.exit("the player's totals do not count one race")
PY
echo "run time: $(($(date +%s) - started)) s"
echo OK
