# Leaving a race through its quit confirmation: the demo profile in the quick-race mode
# ("Settings Type" 2) with the race alone as its weekend ("QUICK Run Sessions" 2: by default
# qualifying comes first, and Escape there leaves at once) starts, with "skipoptions",
# straight into the race. Escape opens the quit confirmation: the game pauses and the popup
# grows to its full size in the middle of the screen, where an F12 picture of its rectangle
# matches its golden picture (the race behind it differs run to run). N withdraws it and the
# race runs on; Escape and Y leave the session into the front end drawn over it (MAIN MENU),
# whose "Exit" and Enter end the game with status 0, and nothing is traced as an error.
# Every wait is on the game's own trace lines (level 2) and screenshot files, each bounded.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"

mkdir -p "$XDG_DATA_HOME/vortrek/Save"
cp -r Save/Demo "$XDG_DATA_HOME/vortrek/Save/"
profile="$XDG_DATA_HOME/vortrek/Save/Demo/Demo.PLR"
sed -i 's/^Settings Type="[0-9]*"/Settings Type="2"/; s/^QUICK Run Sessions="[0-9]*"/QUICK Run Sessions="2"/' "$profile"
grep -q '^Settings Type="2"$' "$profile" || fail "the demo profile holds no \"Settings Type\""
grep -q '^QUICK Run Sessions="2"$' "$profile" || fail "the demo profile holds no \"QUICK Run Sessions\""

start_game_window trace=2 skipoptions

# Keys reach the session from its first frame on, after the session's restart step.
wait_for_lines "Entered Game::Restart()" 1
key() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key "$1"
}
# The confirmation is open while the trace has opened it more often than withdrawn it.
confirming() {
  [ "$(trace_lines "Quit confirmation opened")" -gt "$(trace_lines "Quit confirmation withdrawn")" ]
}
# Escape until the confirmation opens (bounded): a tap that lands while the session still
# starts may not be read. A tap is repeated only after a wait long enough for an earlier one
# to be read, and again should two taps be read together (the second closes it).
for _ in $(seq 1 10); do
  confirming && break
  key Escape
  for _ in $(seq 1 12); do
    confirming && break
    kill -0 $pid 2>/dev/null || fail "the game ended by itself: $(cat "$WORK/game.err")"
    sleep 0.25
  done
done
confirming || fail "Escape did not open the quit confirmation (trace: $(tail -n 5 "$(trace_file)"))"
# The popup grows over a few frames: the last line about it says when it is whole.
for _ in $(seq 1 40); do
  grep -E "Quit confirmation|quit popup" "$(trace_file)" | tail -n 1 | grep -qF "fully open" && break
  sleep 0.25
done
grep -E "Quit confirmation|quit popup" "$(trace_file)" | tail -n 1 | grep -qF "fully open" ||
  fail "the quit popup did not open fully (trace: $(tail -n 5 "$(trace_file)"))"
# The popup: 0.6 x 0.2 of the screen round its middle; the rectangle stays a little inside
# its edges, where the scaled picture blends with the race.
shot quit_popup 205 405 795 595

opened=$(trace_lines "Quit confirmation opened")
key n
wait_for_lines "Quit confirmation withdrawn" "$opened"
key Escape
wait_for_lines "Quit confirmation opened" $((opened + 1))
key y
wait_for_lines "Quit confirmed: leaving the session" 1
wait_for_page "MAIN MENU" 1
shot main_menu

click_until "EXIT CONFIRM" 1 $((336 + 64)) $((350 + 16))  # "Exit"
key Return
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after \"Exit\" and Enter: $(cat "$WORK/game.err")"
[ ! -s "$WORK/game.err" ] || fail "errors were traced: $(cat "$WORK/game.err")"
echo OK
