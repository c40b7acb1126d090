# The player profile through the game's phases: on a first start with an empty per-user
# folder the game creates the profile "Player" (Enter) and loads it; the session runs and
# SIGTERM ends it with the profile written. A second start reads the edited file: a value
# beyond its key's bounds is clamped on reading, and Setup writes the clamped value back.
. "$(dirname "$0")/lib.sh"

# The game's stderr is kept, so that a failure shows what the game or the instrumented
# build's checkers printed (and the leak checker's tracer fault can be told apart).
start_game() { env --default-signal=INT,HUP,TERM "$GAME" trace=2 skipoptions >/dev/null 2>>"$WORK/game.err" & }
game_err() { tail -n 40 "$WORK/game.err"; }
profile_file() { find "$HOME" -name Player.PLR 2>/dev/null | head -n 1; }

[ -z "$(find "$HOME" -name '*.PLR')" ] || fail "the per-user folder already holds a profile"
start_game
pid=$!
wait_for_trace "Entered Game::Restart()" || { kill -KILL $pid; fail "the session never started"; }
log=$(trace_file)
enter=$(grep -n -m1 -F "Entered PlayerFile::Enter()" "$log" | cut -d: -f1)
loaded=$(grep -n -m1 -F "Load complete" "$log" | cut -d: -f1)
[ -n "$enter" ] || { kill -KILL $pid; fail "no trace of PlayerFile::Enter"; }
[ -n "$loaded" ] && [ "$loaded" -gt "$enter" ] || { kill -KILL $pid; fail "no \"Load complete\" after Enter"; }
plr=$(profile_file)
[ -n "$plr" ] || { kill -KILL $pid; fail "no Player.PLR was created"; }
case "$plr" in */Player/Player.PLR) ;; *) kill -KILL $pid; fail "the profile is not in its own folder: $plr" ;; esac
[ -d "$(dirname "$plr")/Settings" ] || { kill -KILL $pid; fail "the new profile has no Settings folder"; }
sleep 1
rm -f "$plr"
kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after SIGTERM: $(game_err)"
[ -f "$plr" ] || fail "the session's end did not write the profile"
grep -q '^Max Visible Vehicles="10"' "$plr" || fail "the written profile lacks its default Max Visible Vehicles"
echo "first start: $plr"

sed -i 's/^Max Visible Vehicles=.*/Max Visible Vehicles="25"/' "$plr"
rm -f "$log"
start_game
pid=$!
wait_for_trace "Entered Game::Restart()" || { kill -KILL $pid; fail "the second session never started"; }
line=$(grep '^Max Visible Vehicles=' "$plr")
kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after the second SIGTERM: $(game_err)"
[ "$line" = 'Max Visible Vehicles="10"' ] || fail "Setup wrote back $line"
[ "$(find "$HOME" -name '*.PLR' | wc -l)" = 1 ] || fail "the second start made another profile"
echo "second start: $line"
echo OK
