# The front end on its own, without "skipoptions": the title picture, then a first start's
# new-profile popup, closed, and the players' page left for MAIN MENU. F12 pictures of the
# popup, of MAIN MENU, of OPTIONS after a click on "Options" and of MAIN MENU again
# after "Back" match their golden pictures in tests/integration/golden/ (compared by the
# test tree's vortrek_golden_compare; VORTREK_UPDATE_GOLDEN=1 writes them anew). "Exit",
# the menu's one way out, opens its confirmation, Escape drops it, "Exit" and Enter end the
# game with status 0, and
# nothing is traced as an error. Every wait is on the game's own signals: the trace's page
# lines and the screenshot files. OPTIONS is compared left of its looping movie, whose frame
# depends on when the picture is taken.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

start_game_window trace=2
# A first start: the new-profile popup over the players' page. "Close" drops it (no page
# line: the players' page was shown already), then "Back" leads to MAIN MENU.
wait_for_page "PROFILE ADD" 1
shot profile_add
for _ in $(seq 1 20); do
  click $((336 + 64)) $((320 + 16))  # "Close"
  sleep 0.3
  click $((336 + 64)) $((450 + 16))  # "Back"
  sleep 0.5
  [ "$(page_lines "MAIN MENU")" -ge 2 ] && break
done
wait_for_page "MAIN MENU" 2
# Closed without a profile, a first start forces the profile popup at MAIN MENU: a name
# typed into its first field and "Add" make the profile and bring MAIN MENU back.
wait_for_page "POPUP_ADDPROFILE_FORCED" 1
click $((200 + 100)) $((60 + 14))  # the name field
sleep 0.3
xdotool type --delay 150 kim
sleep 0.5
click $((176 + 64)) $((320 + 16))  # "Add"
sleep 0.5
shot main_menu
click_until "OPTIONS" 1 $((336 + 64)) $((300 + 16))  # "Options"
shot options 0 0 790 1000
click_until "MAIN MENU" 3 $((336 + 64)) $((450 + 16))  # "Back"
shot main_menu

# "Exit", Escape, "Exit" again and Enter. A click that lands while the first popup is still
# up falls on its panel, outside its buttons.
click_until "EXIT CONFIRM" 1 $((336 + 64)) $((350 + 16))
xdotool key Escape
click_until "EXIT CONFIRM" 2 $((336 + 64)) $((350 + 16))
xdotool key Return
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after \"Exit\" and Enter: $(cat "$WORK/game.err")"
# The title picture came first.
order=$(grep -nE 'Showing the picture .*Title\.jpg|Front end page "MAIN MENU"' "$(trace_file)" | head -n 1)
echo "$order" | grep -qF "Title.jpg" || fail "the title picture was not shown before MAIN MENU: $order"
[ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
echo OK
