# The relaunch: a game that asks for the dedicated server at its exit becomes that server
# (the same process, its standard input and output now the operator's line mode) with its
# game name and password. The game is the network peer, which hosts as "Relaunched" with
# password "pw2" and at its end asks for the server as the game's exit does, with the game's
# program in place of its own. Through the pipe: the events page, "finish" hosting the
# session under that name; a client with the wrong password is refused and one with "pw2"
# joins; "exit" ends the process with 0.
. "$(dirname "$0")/lib.sh"

dedicated_server_setup
use_demo_profile_on_free_ports

start_operated "$peer" --host --name Relaunched --password pw2 --frames 20 --serve-at-exit "$GAME"

need "$WORK/out" "^hosting port=" "the game never hosted"
need "$WORK/out" "^page 4" "the game did not become the dedicated server"
# The same process: the server runs in the game's place.
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$GAME")" ] || { stop; fail "process $pid is not the game: $(readlink "/proc/$pid/exe")"; }
say finish
need "$WORK/out" "Session Info: Practice" "the event never loaded"
grep -q "Game Name: Relaunched" "$WORK/out" || { stop; fail "the server is not named Relaunched: $(grep Game "$WORK/out" | tail -n 1)"; }

"$peer" --join "127.0.0.1:$port" --password pw --name Eve --frames 300 >"$WORK/eve" 2>&1
grep -q "^join-failure" "$WORK/eve" || { stop; fail "a wrong password was not refused: $(tail -n 3 "$WORK/eve")"; }
"$peer" --join "127.0.0.1:$port" --password pw2 --name Ann --frames 300 >"$WORK/ann" 2>&1
# A refusal's text does not tell a closed session from a connection that failed (any result
# the library gives without a text of its own reads "Qualifying or Race session in
# progress"): the failure shows the client's lines and the server's network trace.
grep -q "^joined node=" "$WORK/ann" || {
  trace=$(trace_file)
  stop
  fail "the game's password did not let Ann in: $(tail -n 20 "$WORK/ann")
server: $(tail -n 5 "$WORK/out")
server trace: $([ -n "$trace" ] && grep -a -i "join\|refus\|connect\|session" "$trace" | tail -n 30)"
}

say exit
exec 7>&-
wait_for_exit "$pid"
[ "$rc" = 0 ] || fail "exit status $rc: $(tail -n 20 "$WORK/err")"
echo OK
