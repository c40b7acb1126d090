# The real game's front end on a first start (no "skipoptions", an empty per-user folder):
# the menus come up with the new-profile popup, nothing is traced as an error and the
# screen descriptions read without an osc.err; the window manager's close request quits
# through the front end with status 0, and the profile "Player" is left in its own folder
# of the per-user save folder.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

[ -z "$(find "$HOME" -name '*.PLR')" ] || fail "the per-user folder already holds a profile"
start_game_window trace=2
wait_for_lines "Entered Options::Setup()" 1
wait_for_page "PROFILE ADD" 1
close_window "$win" || fail "close request not sent"
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after the close request: $(cat "$WORK/game.err")"
[ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
[ -z "$(find . "$HOME" -name osc.err 2>/dev/null)" ] || fail "the screen descriptions gave errors: $(cat "$(find . "$HOME" -name osc.err | head -n 1)")"
plr=$(find "$HOME" -name Player.PLR 2>/dev/null | head -n 1)
case "$plr" in */Player/Player.PLR) ;; *) fail "no Player/Player.PLR in the per-user folder: '$plr'" ;; esac
grep -q '^Key Repeat Rate=' "$plr" || fail "the profile was not written whole"
echo OK
