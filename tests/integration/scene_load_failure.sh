# A track scene that cannot be loaded (its archive of meshes is missing) ends the start
# cleanly: Init traces "TOLK error loading scene file", the game goes straight to Exit,
# the loading screen stops with it and the exit status says the start failed.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

find Tracks -iname 'OVAL.MAS' -delete
rc=0
timeout -s KILL 60 "$GAME" trace=2 skipoptions >/dev/null 2>"$WORK/game.err" || rc=$?
[ "$rc" = 1 ] || fail "exit status $rc: $(cat "$WORK/game.err")"
log=$(find . "$HOME" -name trace.txt | head -n 1)
[ -n "$log" ] || fail "no trace.txt written"
# The scene file in any case: a new profile names it as the scene list does (".SCN").
grep -qiE 'TOLK error loading scene file Tracks\\Oval\\Oval\.scn: .*OVAL\.MAS' "$log" ||
  fail "no scene error line: $(cat "$log")"
phases=$(grep -o 'Entered Game::[A-Za-z]*()' "$log" | tr '\n' ' ')
[ "$phases" = "Entered Game::Enter() Entered Game::Setup() Entered Game::Init() Entered Game::Exit() " ] ||
  fail "phases: $phases"
# Nothing of the session runs after the failed load.
! grep -qF "Entered VidMan::Restart()" "$log" || fail "the session went on after the failed load"
echo OK
