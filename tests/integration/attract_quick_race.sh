# The attract mode: with [AUTOLAUNCH] MODE=QuickRace and LAUNCHTIME=3 in Config.ini and the
# demo profile as the only profile (so no profile popup comes first), the game left alone on
# MAIN MENU starts a quick race of computer cars by itself. Escape ends it, MAIN MENU comes
# back, and the profile the game writes holds the settings it had before the race (the race
# lengths the attract race shortens among them). Nothing is traced as an error.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

attract_setup QuickRace QUICK

start_game_window trace=2
wait_for_page "MAIN MENU" 1
# The pointer rests away from every gizmo; nothing else moves.
xdotool mousemove --window "$win" 4 4
wait_for_trace "Attract mode: starting a quick race" || fail "no attract race was started: $(tail -n 5 "$(trace_file)")"
wait_for_trace "Entered Options::Restart()" || fail "the attract race's session did not start"
sleep 3
kill -0 $pid 2>/dev/null || fail "the game ended during the attract race: $(cat "$WORK/game.err")"

# Escape ends the race and brings MAIN MENU back.
escape_to_main_menu 1
end_with_settings_kept "$before"
echo OK
