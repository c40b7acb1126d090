# A first start through the front end as a newcomer meets it, in two starts of the game
# (no "skipoptions", "sound=off" so that no music tag or sound timing enters the pictures):
#   1. the first start shows the new-profile popup over the players' page (its picture
#      matches its golden one);
#   2. the name "Tester" and three details are typed, Tab moving between the inputs, and Add
#      makes the profile "Tester/Tester.PLR" in the per-user save folder, which the players'
#      page then shows; Exit and Enter end the first start with status 0;
#   between the starts "Output Race Statistics" is turned on in the profile file (no screen
#   sets it, and the race writes its results file only with it on);
#   3. the second start opens "Tester" without the profile popup, at MAIN MENU; Exit and
#      Enter end it with status 0, the profile keeping the edited key.
# Every gizmo is found by its NAME and POS-W-H in the installation's screen description, so
# that a layout change moves the clicks with it. Nothing may be traced as an error and the
# descriptions must read without an osc.err.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

layout=Options/optionsLayout.osc
[ -f "$layout" ] || fail "no screen description at $layout"

# The middle of the gizmo named $2 on the page $1 ("x y" of the 800 x 600 layout).
gizmo_middle() {
  awk -v page="$1" -v name="$2" '
    $0 == "  PAGE=\"" page "\"" { inpage = 1; next }
    inpage && /^  }$/ { exit }
    inpage && $0 ~ "^ *NAME=\"" { found = ($0 ~ "NAME=\"" name "\"$") }
    inpage && found && /POS-W-H=/ {
      gsub(/[^0-9,]/, ""); split($0, v, ",")
      print int(v[1] + v[3] / 2), int(v[2] + v[4] / 2); exit
    }' "$layout"
}
# Clicks the gizmo $2 of the page $1.
click_gizmo() {
  local at
  at=$(gizmo_middle "$1" "$2")
  [ -n "$at" ] || fail "no gizmo \"$2\" on the page \"$1\" in $layout"
  # shellcheck disable=SC2086
  click $at
}
# Clicks the gizmo $4 of the page $3 until the page $1 has been shown $2 times (bounded).
click_gizmo_until() {
  local at
  at=$(gizmo_middle "$3" "$4")
  [ -n "$at" ] || fail "no gizmo \"$4\" on the page \"$3\" in $layout"
  # shellcheck disable=SC2086
  click_until "$1" "$2" $at
}
save_folder() { find "$HOME" -type d -name Save -path '*vortrek*' 2>/dev/null | head -n 1; }
profile_file() { find "$HOME" -path '*/Tester/Tester.PLR' 2>/dev/null | head -n 1; }
# Exit and Enter (the confirmation's Yes): the game ends with status 0.
exit_game() {
  click_gizmo_until "EXIT CONFIRM" "$1" "MAIN MENU" "EXIT"
  xdotool key Return
  wait_for_exit $pid
  [ "$rc" = 0 ] || fail "exit status $rc after Exit and Enter: $(cat "$WORK/game.err")"
}
# Level-1 trace lines (errors) also go to stderr, $WORK/game.err.
no_errors() {
  [ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
  [ -z "$(find . "$HOME" -name osc.err 2>/dev/null)" ] ||
    fail "the screen descriptions gave errors: $(cat "$(find . "$HOME" -name osc.err | head -n 1)")"
}

[ -z "$(find "$HOME" -name '*.PLR')" ] || fail "the per-user folder already holds a profile"
# The pictures are of an 800 x 600 window, the layout's own size (the second of the display
# modes the game lists).
sed -i 's/^VIDEOMODE=.*/VIDEOMODE=1/' Config.ini
grep -q '^VIDEOMODE=1$' Config.ini || fail "Config.ini has no VIDEOMODE"
started=$(date +%s)

# --- The first start ---------------------------------------------------------------------
start_game_window trace=2 sound=off
# 1. The new-profile popup over the players' page.
wait_for_page "PROFILE ADD" 1
shot weekend_profile_add

# 2. The name and three details, Tab between the inputs, then Add.
click_gizmo "PROFILE ADD" "NEW NAME"
sleep 0.3
xdotool type --delay 120 Tester
for detail in 1970-01-01 Springfield "Team Test"; do
  xdotool key Tab
  sleep 0.2
  xdotool type --delay 120 "$detail"
done
sleep 0.3
click_gizmo "PROFILE ADD" "ADD"
for _ in $(seq 1 40); do
  [ -n "$(profile_file)" ] && break
  sleep 0.25
done
plr=$(profile_file)
[ -n "$plr" ] || fail "Add made no Tester/Tester.PLR: $(find "$HOME" -name '*.PLR')"
case "$plr" in "$(save_folder)"/Tester/Tester.PLR) ;; *) fail "the profile is not in the save folder: $plr" ;; esac
# Tab went from each input to the next.
for key in 'Birth Date="1970-01-01"' 'Home Town="Springfield"' 'Team Name="Team Test"'; do
  grep -qF "$key" "$plr" || fail "the profile lacks $key: $(grep -E '^(Birth Date|Home Town|Team Name)=' "$plr")"
done
shot weekend_players_tester
width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')
[ "$width" = 800 ] || fail "the window is $width pixels wide, not 800"

click_gizmo_until "MAIN MENU" 1 "2003_PLAYERS_GENERAL" "BACK"
exit_game 1
no_errors
grep -q '^Output Race Statistics=' "$plr" || fail "the profile has no Output Race Statistics key"

# Between the starts: the results file is written only with this key on.
sed -i 's/^Output Race Statistics=.*/Output Race Statistics="1"/' "$plr"
log=$(trace_file)
mv "$log" "$WORK/trace.first.txt"

# --- The second start --------------------------------------------------------------------
start_game_window trace=2 sound=off
wait_for_page "MAIN MENU" 1
[ "$(page_lines "PROFILE ADD")" = 0 ] || fail "the second start showed the new-profile popup"
[ "$(page_lines "POPUP_ADDPROFILE_FORCED")" = 0 ] || fail "the second start forced a new profile"
exit_game 1
no_errors
[ "$(find "$HOME" -name 'Tester.PLR' | wc -l)" = 1 ] || fail "more than one Tester profile: $(find "$HOME" -name '*.PLR')"
grep -q '^Output Race Statistics="1"' "$plr" || fail "the second start lost Output Race Statistics"
echo "run time: $(($(date +%s) - started)) s"
echo OK
