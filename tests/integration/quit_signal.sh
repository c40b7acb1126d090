# A quit signal ends the game through its normal path: SIGTERM during a session ends the
# session (Post), the front end then quits (Setup) and Exit runs; the exit status is 0.
# A second quit signal, arriving while the game cannot act on the first, ends it at once.
. "$(dirname "$0")/lib.sh"

phases() { grep -o 'Entered Game::[A-Za-z]*()' "$(trace_file)" | tr '\n' ' '; }

# The shell running this script may ignore SIGINT or SIGHUP for background jobs; the game
# keeps such a setting, so start it with the default actions.
# Its stderr is kept for a failure's message (and so that the leak checker's tracer fault
# can be told apart in the instrumented build).
start_game() { env --default-signal=INT,HUP,TERM "$GAME" trace=2 skipoptions >/dev/null 2>>"$WORK/game.err" & }
game_err() { tail -n 40 "$WORK/game.err"; }

start_game
pid=$!
wait_for_trace "Entered Game::Restart()" || { kill -KILL $pid; fail "the session never started"; }
sleep 2
kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after SIGTERM: $(game_err)"
expected="Entered Game::Enter() Entered Game::Setup() Entered Game::Init() Entered Game::Restart() Entered Game::Post() Entered Game::Setup() Entered Game::Exit() "
[ "$(phases)" = "$expected" ] || fail "phases after SIGTERM: $(phases)"
echo "one SIGTERM: $(phases)"
rm -f "$(trace_file)"

# The game is stopped, as a hung phase would hold it, while two quit signals arrive; the
# first only asks to quit, the second finds the default action and ends the process.
start_game
pid=$!
wait_for_trace "Entered Game::Restart()" || { kill -KILL $pid; fail "the session never started"; }
kill -STOP $pid
kill -HUP $pid
kill -TERM $pid
kill -CONT $pid
wait_for_exit $pid
[ "$rc" = 143 ] || [ "$rc" = 129 ] || fail "exit status $rc after two quit signals (expected death by signal): $(game_err)"
case "$(phases)" in
  *Post*) fail "the game went on to Post after the second signal: $(phases)" ;;
esac
echo "two signals: status $rc, $(phases)"
echo OK
