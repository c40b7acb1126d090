# An installation without scene files fails the start: the trace says why, Exit still runs
# and the game ends with status 0.
. "$(dirname "$0")/lib.sh"

find Tracks -iname '*.scn' -delete
rc=0
timeout -s KILL 30 "$GAME" trace=2 skipoptions >/dev/null 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "exit status $rc"
log=$(find . "$HOME" -name trace.txt | head -n 1)
[ -n "$log" ] || fail "no trace.txt written"
grep -qF "No scene files found" "$log" || fail "no 'No scene files found' line"
phases=$(grep -o 'Entered Game::[A-Za-z]*()' "$log" | tr '\n' ' ')
[ "$phases" = "Entered Game::Enter() Entered Game::Exit() " ] || fail "phases: $phases"
echo OK
