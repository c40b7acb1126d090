# The attract mode's replay: with [AUTOLAUNCH] MODE=Replay and LAUNCHTIME=3 in Config.ini
# and the demo profile as the only profile (so no profile popup comes first), the game left
# alone on MAIN MENU plays the replay of the replay folder (the demo's one recording, of which
# this test keeps the first 20 s, written over it by vortrek_short_replay, so that playing it
# through takes 20 s rather than 90) by itself. Played through, the session ends by itself and
# MAIN MENU comes back; left alone again, the game plays the folder's first (here its only)
# replay once more, and Escape ends that one; a third playback is ended by SIGTERM. The
# profile the game writes holds the settings it had before (the game mode and the replay
# block's race length, which each launch changes). Nothing is traced as an error.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

attract_setup Replay RPLAY
replays=$(find VCR -iname '*.vcr' | wc -l)
[ "$replays" = 1 ] || fail "the demo's replay folder holds $replays recordings, not one"
"$(dirname "$GAME")/vortrek_short_replay" . 20 || fail "the short recording was not written"

start_game_window trace=2
wait_for_page "MAIN MENU" 1
# The pointer rests away from every gizmo; nothing else moves.
xdotool mousemove --window "$win" 4 4
# The launches traced before the first session ended: the next launch may follow the MAIN
# MENU after it within seconds, before this script looks.
launches_while_playing() {
  awk '/Entered Game::Post\(\)/ { exit } /Attract mode: playing the replay/ { n++ } END { print n + 0 }' "$(trace_file)"
}
wait_for_trace "Attract mode: playing the replay" || fail "no replay was started: $(tail -n 5 "$(trace_file)")"
grep -F "Attract mode: playing the replay" "$(trace_file)" | grep -qF "Demo Oval Exhibition.Vcr" ||
  fail "the attract mode played another file: $(grep -F "Attract mode:" "$(trace_file)")"
wait_for_trace "Loading VCR File for playback" || fail "the replay was not opened for playback"
wait_for_trace "Entered Options::Restart()" || fail "the replay's session did not start"
[ "$(trace_lines "Entered Game::Post()")" = 0 ] || fail "the replay's session ended at once"
menus=$(page_lines "MAIN MENU")

# Played through (bounded: the recording's length and a margin), the session ends by itself
# and MAIN MENU is shown again.
for _ in $(seq 1 300); do
  [ "$(trace_lines "Entered Game::Post()")" -ge 1 ] && break
  kill -0 $pid 2>/dev/null || fail "the game ended during the replay: $(cat "$WORK/game.err")"
  sleep 0.5
done
[ "$(trace_lines "Entered Game::Post()")" -ge 1 ] || fail "the replay did not end by itself: $(tail -n 5 "$(trace_file)")"
[ "$(page_lines "MAIN MENU")" -gt "$menus" ] || fail "MAIN MENU did not come back after the replay"
[ "$(launches_while_playing)" = 1 ] || fail "the replay was launched $(launches_while_playing) times while it played"

# Left alone on MAIN MENU, the game plays the replay again; Escape ends that playback and
# brings MAIN MENU back (bounded: a key reaches the game once a frame).
wait_for_lines "Attract mode: playing the replay" 2
wait_for_lines "Entered Options::Restart()" 2
sleep 3
kill -0 $pid 2>/dev/null || fail "the game ended during the second replay: $(cat "$WORK/game.err")"
escape_to_main_menu "$(page_lines "MAIN MENU")"
wait_for_lines "Entered Game::Post()" 2
# Left alone once more, the game plays the replay a third time; a quit during that session
# ends it as Escape does, and the profile saved at the end holds the settings from before.
wait_for_lines "Attract mode: playing the replay" 3
wait_for_lines "Entered Options::Restart()" 3
end_with_settings_kept "$before"
echo OK
