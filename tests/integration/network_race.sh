# A network game through the game's own screens, three players on one computer with default
# network settings (each game its own HOME and virtual display, all three in a network
# namespace the test makes, so the local-network search's broadcast stays inside it):
#   1. the host: MAIN MENU, Multiplayer, Create, the name "night race", Host, its car, its
#      track, Server Rules OK: the host monitor offers Drive, and its game port is the
#      default one;
#   2. two clients: Multiplayer; "night race" turns up in each one's game list (the second
#      and third game on the computer took the next free ports); the row and Join: the wait
#      page, then the car page; Join Race: the client monitor offers Drive;
#   3. a chat line typed on the first client reaches the host's and the second client's chat
#      lists with its sender's name;
#   4. the host moves the session on to qualifying, and every player's monitor follows; each
#      player drives out onto the track and comes back to its monitor with Escape; the host
#      moves on to the race (three laps, the fewest the rules allow), which the three cars run
#      from the grid to the chequered flag while their players watch the monitors (the
#      computer drives a watching player's car); each game writes its results file with
#      every car once the field is in;
#   5. the host kicks a client from its grid: that game shows the failure page with "You have
#      been booted" and its Back leads to the lobby;
#   6. Escape on the other client's monitor asks first; Yes leaves for the lobby; the host's
#      and the remaining client's results files still list all three cars, and the winner's
#      three laps;
#   7. the host leaves; a dedicated server started by the test ("+dedicated") is found by both
#      clients' new search, joined from the lobby, and a chat line crosses on it.
# Every step waits on the games' traces. The plain build only: under the sanitizers three
# games would take minutes per page, and the network's own readers are fuzzed and run
# instrumented in the unit tests.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"
[ -z "${VORTREK_TEST_SANITIZED:-}" ] || { echo "the plain build runs this walk"; exit 0; }
command -v ip >/dev/null || fail "iproute2 (ip) is needed"

# --- The computer: a network namespace with one interface and a default route ------------
ns="vtk_race_$$"
netns_cleanup() {
  for p in "${pids[@]:-}"; do [ -z "$p" ] || kill -KILL "$p" 2>/dev/null || true; done
  for p in "${pids[@]:-}"; do [ -z "$p" ] || wait "$p" 2>/dev/null || true; done
  for x in "${xservers[@]:-}"; do [ -z "$x" ] || kill "$x" 2>/dev/null || true; done
  ip netns del "$ns" 2>/dev/null || true
}
pids=()
xservers=()
trap 'netns_cleanup; cleanup' EXIT
ip netns add "$ns" || fail "could not make the network namespace $ns (the test runs as root)"
ip netns exec "$ns" sh -c 'ip link set lo up && ip link add v0 type veth peer name v1 &&
  ip addr add 10.77.0.1/24 dev v0 && ip link set v0 up && ip link set v1 up && ip route add default dev v0' ||
  fail "could not set up the namespace's network"

# The games run attended (no VORTREK_UNATTENDED), which also lifts their test-time rule of
# sending to loopback addresses only: inside this namespace the broadcast and the namespace's
# own address reach nothing beyond it (its one interface's peer is in the namespace too).
sed -i 's/^VIDEOMODE=.*/VIDEOMODE=1/; s/^VSYNC=.*/VSYNC=1/' Config.ini
export LP_NUM_THREADS=1

# Each player: a HOME with the demo profile (its "Output Race Statistics" on), a display.
names=(Hal Amy Ben)
displays=("$DISPLAY")
for i in 1 2; do
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display$i" 2>"$WORK/xvfb$i.log" &
  xservers+=($!)
  for _ in $(seq 1 200); do [ -s "$WORK/display$i" ] && break; sleep 0.05; done
  [ -s "$WORK/display$i" ] || fail "Xvfb $i reported no display"
  displays+=(":$(head -n 1 "$WORK/display$i")")
done
for i in 0 1 2; do
  home="$WORK/home$i"
  mkdir -p "$home/.local/share/vortrek/Save"
  cp -r Save/Demo "$home/.local/share/vortrek/Save/"
  # The race as short as the rules allow (three laps, started from the grid without the
  # walkthrough show, no mechanical failures), and its results file written.
  sed -i 's/^MULTI Race Length=.*/MULTI Race Length="0.001"/; s/^MULTI Grid Walkthrough=.*/MULTI Grid Walkthrough="0"/
    s/^MULTI Failure Rate=[^/]*/MULTI Failure Rate="0" /
    s/^Output Race Statistics=.*/Output Race Statistics="1"/' "$home/.local/share/vortrek/Save/Demo/Demo.PLR"
done

tracefile() { echo "$WORK/home$1/.local/share/vortrek/Log/trace.txt"; }
start_player() {
  local i=$1 home="$WORK/home$1"
  ip netns exec "$ns" env -u VORTREK_UNATTENDED DISPLAY="${displays[$i]}" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" "$GAME" trace=2 sound=off +name "${names[$i]}" \
    >/dev/null 2>"$WORK/game$i.err" &
  pids[$i]=$!
}
# Waits (bounded: $4 quarter seconds, 240 by default) until player $1's trace holds the text
# $2 at least $3 times (1).
await() {
  for _ in $(seq 1 "${4:-240}"); do
    n=$(grep -cF -- "$2" "$(tracefile "$1")" 2>/dev/null || true)
    [ "${n:-0}" -ge "${3:-1}" ] && return 0
    kill -0 "${pids[$1]}" 2>/dev/null || fail "${names[$1]}'s game ended: $(cat "$WORK/game$1.err")"
    sleep 0.25
  done
  fail "${names[$1]} never traced \"$2\" (trace: $(tail -n 8 "$(tracefile "$1")"))"
}
shown() { grep -cF "Front end page \"$2\"" "$(tracefile "$1")" 2>/dev/null || true; }
window_of() { DISPLAY="${displays[$1]}" xdotool search --name "^$title\$" 2>/dev/null | head -n 1; }
# Clicks gizmo $3 of page $2 on player $1's window (800 x 600, the layout's own size).
press() {
  local at
  at=$(gizmo_middle "$2" "$3")
  [ -n "$at" ] || fail "no gizmo \"$3\" on the page \"$2\""
  press_at "$1" $at
}
press_at() {
  local w
  w=$(window_of "$1")
  DISPLAY="${displays[$1]}" xdotool mousemove --window "$w" "$2" "$3"
  DISPLAY="${displays[$1]}" xdotool mousedown 1
  sleep 0.2
  DISPLAY="${displays[$1]}" xdotool mouseup 1
}
# Clicks gizmo $3 of page $2 until page $4 has been shown once more (bounded).
go_to() {
  local before
  before=$(shown "$1" "$4")
  for _ in $(seq 1 20); do
    press "$1" "$2" "$3"
    for _ in $(seq 1 8); do
      [ "$(shown "$1" "$4")" -gt "$before" ] && return 0
      sleep 0.25
    done
  done
  fail "${names[$1]}: \"$3\" on \"$2\" did not lead to \"$4\" (trace: $(tail -n 5 "$(tracefile "$1")"))"
}
keys() { DISPLAY="${displays[$1]}" xdotool key --delay 200 "${@:2}"; }
typed() { DISPLAY="${displays[$1]}" xdotool type --delay 250 "$2"; }

for i in 0 1 2; do start_player "$i"; done
for i in 0 1 2; do await "$i" 'Front end page "MAIN MENU"'; done

# 1. The host.
go_to 0 "MAIN MENU" MULTIPLAYER MPLOBBY
go_to 0 MPLOBBY "CREATE GAME" MULTIPLAYER_CREATEGAME
press 0 MULTIPLAYER_CREATEGAME "GAME NAME"
sleep 0.5
typed 0 "night race"
sleep 0.3
keys 0 Return
go_to 0 MULTIPLAYER_CREATEGAME HOST "VEHICLE SELECT"
go_to 0 "VEHICLE SELECT" CONTINUE "MP HOST TRACK SELECT"
go_to 0 "MP HOST TRACK SELECT" CONTINUE MPRULESSETTINGS
go_to 0 MPRULESSETTINGS OK 2003_MULTI_HOST_MONITOR
await 0 'hosting "night race"'
await 0 "Session created on port 30128"

# 2. The clients find it and join.
for i in 1 2; do
  go_to "$i" "MAIN MENU" MULTIPLAYER MPLOBBY
  await "$i" "Server list: Updated night race"
  read -r lx ly _ _ <<<"$(gizmo_rect MPLOBBY "GAME LIST")"
  # The first row of the list, then Join: the wait page, then the car page.
  press_at "$i" $((lx + 60)) $((ly + 12))
  sleep 0.3
  go_to "$i" MPLOBBY JOIN "CLIENT VEHICLE SELECT"
  await "$i" 'Front end page "AUTOJOIN WAIT PAGE"'
  go_to "$i" "CLIENT VEHICLE SELECT" "JOIN RACE" 2003_MULTI_CLIENT_MONITOR
done
await 1 "Port 30128 is in use: using port 30129"
await 2 "Port 30128 is in use"

# 3. Chat from the first client.
press 1 2003_MULTI_CLIENT_MONITOR "CHAT INPUT"
sleep 0.5
typed 1 "hello from amy"
sleep 0.3
keys 1 Return
for i in 0 2; do await "$i" "Chat line: Amy"; done
grep -F "Chat line: Amy" "$(tracefile 0)" | grep -qF "hello from amy" || fail "the host's chat line lost its text"

# 4. The host moves on to qualifying; the clients follow.
press 0 2003_MULTI_HOST_MONITOR "NEXT SESSION"
# Each game's session starts again as qualifying.
for i in 0 1 2; do await "$i" "Entered Game::Restart()" 2; done

# 4b. Every player drives out onto the track (three cars there, each game's HUD counts them)
#     and comes back to its monitor with Escape.
for i in 0 1 2; do
  m=2003_MULTI_CLIENT_MONITOR
  [ "$i" = 0 ] && m=2003_MULTI_HOST_MONITOR
  before=$(grep -cF "Front end opened over the running session" "$(tracefile "$i")" || true)
  for _ in $(seq 1 20); do
    press "$i" "$m" DRIVE
    for _ in $(seq 1 8); do
      grep -qF "Front end closed: the player drives" "$(tracefile "$i")" && break 2
      sleep 0.25
    done
  done
  await "$i" "Front end closed: the player drives"
  keys "$i" Escape
  await "$i" "Front end opened over the running session" $((before + 1))
done

# 4c. The race: the host moves on once more and every game starts it; the three cars, driven
#     by the computer while their players watch, run it to the flag, and each game writes its
#     results once its field is in. The start (the lights' 31 s and the pace lap) and the three
#     laps take about four minutes at real time; a loaded machine runs the games slower than
#     that, so the bound is ten minutes.
press 0 2003_MULTI_HOST_MONITOR "NEXT SESSION"
for i in 0 1 2; do await "$i" "Entered Game::Restart()" 3; done
for i in 0 1 2; do await "$i" "The computer drives the player's car while the monitor is shown"; done
for i in 0 1 2; do await "$i" "Race results written to" 1 2400; done

# 5. The host kicks a client from its grid (a row of another player, then Kick): that game
#    shows the failure page with "You have been booted" and its Back leads to the lobby.
read -r gx gy _ _ <<<"$(gizmo_rect 2003_MULTI_HOST_MONITOR GRID)"
kicked=
# The rows' height is the list font's: every few pixels down the first rows, twice.
for y in 8 14 20 26 32 38 44 50 56 62 8 20 32 44 56; do
  press_at 0 $((gx + 60)) $((gy + y))
  sleep 0.3
  press 0 2003_MULTI_HOST_MONITOR KICK
  for _ in $(seq 1 8); do
    for i in 1 2; do
      grep -qF "on the failure page: You have been booted" "$(tracefile "$i")" 2>/dev/null && kicked=$i
    done
    [ -n "$kicked" ] && break
    sleep 0.25
  done
  [ -n "$kicked" ] && break
done
[ -n "$kicked" ] || fail "no row of the host's grid could be kicked"
stayer=$((3 - kicked))
go_to "$kicked" "AutoJoin Failure Page" BACK MPLOBBY

# 6. Escape on the other client's monitor asks first; Yes leaves for the lobby.
keys "$stayer" Escape
await "$stayer" 'Front end page "MULTI LEAVE CONFIRM"'
go_to "$stayer" "MULTI LEAVE CONFIRM" YES MPLOBBY

# 6b. The host's and the remaining client's results: one file of the race each, every car
#     that raced listed with its driver, all of them past the flag.
for i in 0 "$stayer"; do
  results=$(find "$WORK/home$i/.local/share/vortrek/Results" -type f -name '*.txt' 2>/dev/null)
  [ "$(echo "$results" | grep -c .)" = 1 ] || fail "${names[$i]} wrote not one results file: $results"
  for n in "${names[@]}"; do
    grep -qx "Driver=$n" "$results" || fail "${names[$i]}'s results do not list $n: $(grep '^Driver=' "$results")"
  done
  grep -qx "Total Laps=3" "$results" || fail "${names[$i]}'s results have no car that ran the race's three laps"
done

# 7. The host leaves too; then the same players meet on a dedicated server the test starts on
#    the computer (its ports the next free ones), found by a new search and joined from the
#    lobby, and a chat line crosses between them and reaches the operator.
go_to 0 2003_MULTI_HOST_MONITOR LEAVE MPLOBBY
home="$WORK/home3"
mkdir -p "$home/.local/share/vortrek/Save"
cp -r Save/Demo "$home/.local/share/vortrek/Save/"
start_operated ip netns exec "$ns" env -u DISPLAY -u VORTREK_UNATTENDED HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" SDL_AUDIODRIVER=dummy "$GAME" +dedicated +gamename "ded race"
pids+=("$pid")
need "$WORK/out" "^page 4" "the dedicated server's events page never came"
say finish
need "$WORK/out" "Session Info: Practice" "the dedicated server's event never loaded"
for i in 1 2; do
  before=$(grep -cF "Server list: Updated ded race" "$(tracefile "$i")" || true)
  press "$i" MPLOBBY REFRESH
  await "$i" "Server list: Updated ded race" $((${before:-0} + 1))
  press_at "$i" $((lx + 60)) $((ly + 12))
  sleep 0.3
  go_to "$i" MPLOBBY JOIN "CLIENT VEHICLE SELECT"
  go_to "$i" "CLIENT VEHICLE SELECT" "JOIN RACE" 2003_MULTI_CLIENT_MONITOR
done
need "$WORK/out" "Clients: 2 / " "the dedicated server never showed its two clients"
press 2 2003_MULTI_CLIENT_MONITOR "CHAT INPUT"
sleep 0.5
typed 2 "ben on the server"
sleep 0.3
keys 2 Return
await 1 "Chat line: Ben"
need "$WORK/out" "^chat Ben: ben on the server" "Ben's chat line never reached the operator"
say exit
echo "network race walk passed"
