# The dedicated server run headless with its line-mode operator view through a pipe: "finish"
# hosts and loads its event, two network peers join with the password, the operator's chat
# reaches both, a client's chat line reaches the operator, a vote loads the next event, the
# operator boots a client (who leaves the session), the last client's leaving loads the next
# event at once, and "exit" ends the program with status 0 and the settings written: a first
# start's, the installation's settings (LAN, damage 50) with the operator's changes.
. "$(dirname "$0")/lib.sh"

dedicated_server_setup

ulimit -c unlimited 2>/dev/null || true
use_demo_profile_on_free_ports
start_operated env --default-signal=INT,HUP,TERM "$GAME" +dedicated +gamename "Demo" +password "pw"

need "$WORK/out" "^page 4" "the events page never came"
# The operator's settings, written back at the exit.
say "page 5"
say "track 1198 25"
say "combo 1029 3"
say "check 1011 1"
say finish
need "$WORK/out" "Session Info: Practice" "the event never loaded"
grep -q "Game Name: Demo" "$WORK/out" || { stop; fail "the server is not named Demo"; }

# The command line's password guards the session: a wrong one is refused.
"$peer" --join "127.0.0.1:$port" --password wrong --name Eve --frames 600 >"$WORK/eve" 2>&1 &
eve=$!
need "$WORK/eve" "^join-failure" "a client with a wrong password was not refused: $(tail -n 3 "$WORK/eve")"
wait "$eve" 2>/dev/null || true
"$peer" --join "127.0.0.1:$port" --password pw --name Ann --frames 6000 --chat 300:"/callvote nextevent" \
  --leave 1600 >"$WORK/ann" 2>&1 &
ann=$!
"$peer" --join "127.0.0.1:$port" --password pw --name Bob --frames 6000 --chat 450:"/vote yes" >"$WORK/bob" 2>&1 &
bob=$!
need "$WORK/ann" "^joined node=" "Ann did not join"
need "$WORK/bob" "^joined node=" "Bob did not join"
need "$WORK/out" "Clients: 2 / " "the status never showed two clients"

say "say hi"
need "$WORK/ann" "^chat hi$" "Ann did not get the operator's chat"
need "$WORK/bob" "^chat hi$" "Bob did not get the operator's chat"

# Ann's vote line reaches the operator's chat list, and the vote loads the next event.
need "$WORK/out" "^chat Ann: /callvote nextevent" "Ann's chat line never reached the operator"
need "$WORK/ann" "proposed by Ann. Vote needs 1 to pass." "the vote was not announced"
need "$WORK/out" "^chat Bob: /vote yes" "Bob's vote never reached the operator"
need "$WORK/ann" "Bob voted YES to advance to next event. Vote passed." "Bob's vote did not pass it"
# The status read-outs show "Loading..." again once the vote has passed.
loaded_again() { awk '/^chat Ann: \/callvote nextevent/ { seen = 1 } seen && /Game Name: Loading/ { found = 1 } END { exit !found }' "$WORK/out"; }
for _ in $(seq 1 80); do
  loaded_again && break
  sleep 0.125
done
loaded_again || { stop; fail "the vote did not load the next event"; }
# Both clients are listed again once the new event runs (the list is disabled while loading).
listed_again() { awk '/^chat Ann: \/callvote nextevent/ { a = 1 } a && /Game Name: Loading/ { b = 1 } b && /Clients: 2 \// { found = 1 } END { exit !found }' "$WORK/out"; }
for _ in $(seq 1 80); do
  listed_again && break
  sleep 0.125
done
listed_again || { stop; fail "the clients did not stay for the next event"; }

bobnode=$(grep -o '^joined node=[0-9]*' "$WORK/bob" | grep -o '[0-9]*$')
say "boot $bobnode"
need "$WORK/bob" "^session-ended" "Bob (node $bobnode) was not booted: $(grep -v "^status" "$WORK/out" | tail -n 4)"
need "$WORK/out" "Clients: 1 / " "the status still counts Bob after his boot"
# A client that arrives on the running event and then leaves, the last one: the server moves
# to the next event at once.
need "$WORK/ann" "^left" "Ann did not leave"
need "$WORK/out" "Clients: 0 / " "the status still counts Ann after she left"
"$peer" --join "127.0.0.1:$port" --password pw --name Cy --frames 6000 --leave 400 >"$WORK/cy" 2>&1 &
cy=$!
need "$WORK/cy" "^joined node=" "Cy did not join"
need "$WORK/cy" "^left" "Cy did not leave"
left_and_loaded() { awk '/^status/ && /Clients: 1 \// { a = 1 } a && /Game Name: Loading/ { b = 1 } b && /Clients: 0 \// { found = 1 } END { exit !found }' "$WORK/out"; }
for _ in $(seq 1 80); do
  left_and_loaded && break
  sleep 0.125
done
left_and_loaded || { stop; fail "the last client's leaving did not load the next event: $(grep -c Loading "$WORK/out")"; }

say exit
exec 7>&-
wait_for_exit "$pid"
kill -KILL "$ann" "$bob" "$cy" 2>/dev/null || true
wait "$ann" "$bob" "$cy" 2>/dev/null || true
[ "$rc" = 0 ] || fail "exit status $rc: $(tail -n 20 "$WORK/err")"
ini="$HOME/.local/share/vortrek/DedicatedServer.ini"
[ -f "$ini" ] || fail "DedicatedServer.ini was not written"
cmp -s "$ini" "$golden/dedicated_server.ini" || fail "DedicatedServer.ini differs from its golden file: $(diff "$golden/dedicated_server.ini" "$ini")"
echo OK
