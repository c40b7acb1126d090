# The real game's front end on a first start (no "skipoptions", an empty per-user folder):
# the menus come up with the new-profile popup, nothing is traced as an error and the
# screen descriptions read without an osc.err; the window manager's close request quits
# through the front end with status 0, and the profile "Player" is left in its own folder
# of the per-user save folder. A first start with "+connect" asks for the new profile too,
# and joins as that profile once it is made; that profile replaces "Player".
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

# --- "+connect" on a first start: the popup first, then the join as the new profile ---------
rm -rf "$HOME"
mkdir -p "$HOME"
read -r port _ <<<"$(free_udp_ports 1)"
start_game_window trace=2 +connect "127.0.0.1:$port"
wait_for_page "PROFILE ADD" 1
# The join waits while the player names the profile.
sleep 1
[ "$(page_lines "AUTOJOIN WAIT PAGE")" = 0 ] || fail "the join started over the new-profile popup"
at=$(gizmo_middle "PROFILE ADD" "NEW NAME")
[ -n "$at" ] || fail "no NEW NAME input on the popup"
# shellcheck disable=SC2086
click $at
sleep 0.3
# One letter: keys typed within one frame can arrive reordered on a busy machine.
xdotool type --delay 250 bbb
sleep 0.3
at=$(gizmo_middle "PROFILE ADD" "ADD")
# shellcheck disable=SC2086
click $at
wait_for_page "AUTOJOIN WAIT PAGE" 1
[ -n "$(find "$HOME" -name 'b*.PLR')" ] || fail "the join did not wait for the new profile: $(find "$HOME" -name '*.PLR')"
# The profile made for want of any gave way to the player's.
[ -z "$(find "$HOME" -name Player.PLR)" ] || fail "the first start left a second profile Player beside the new one"
close_window "$win" || fail "close request not sent"
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after closing the joining game: $(cat "$WORK/game.err")"
echo OK
