# The demo track on screen: once the session runs, F12 saves GRAB_000.BMP into the per-user
# folder and the picture shows the oval from its main view (sky along the top, the grey
# surface, the red of the wall's band and the rumble strips, the grass), not a blank or
# single-colour frame; the loading pictures are removed, so none of it can come from them.
# F12 held over several frames (shorter than the key's repeat delay) saves one more
# picture, not one per frame. SIGTERM then ends the game with status 0, and the trace
# (errors only) stays empty.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"
shots="$XDG_DATA_HOME/vortrek"

grabs() { find "$shots" -maxdepth 1 -name 'GRAB_*.BMP' 2>/dev/null | wc -l; }

# Without the loading screen's pictures the loading frames are black: the colours of the
# screenshot can only come from the track drawn in the frame loop.
find . -maxdepth 1 \( -iname Load.jpg -o -iname VMLOAD.MAS \) -delete
find Tracks -iname "*_Load.jpg" -delete

start_game_window trace=1 skipoptions

# Keys reach the game only in the frame loop (loading frames read none): F12 is tapped until
# the first picture appears. After each tap the picture gets a few seconds to appear before
# the next tap, so that on a loaded machine a slow frame does not let two taps both land
# in the frame loop.
for _ in $(seq 1 30); do
  kill -0 $pid 2>/dev/null || fail "the game ended by itself: $(cat "$WORK/game.err")"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key F12
  for _ in $(seq 1 30); do
    [ "$(grabs)" -ge 1 ] && break
    sleep 0.1
  done
  [ "$(grabs)" -ge 1 ] && break
done
[ "$(grabs)" -ge 1 ] || { kill -KILL $pid; fail "F12 saved no screenshot in $shots"; }
sleep 0.5
[ "$(grabs)" = 1 ] || { kill -KILL $pid; fail "one F12 press saved $(grabs) pictures"; }

# Held for 0.3 s, many frames but shorter than the 0.5 s repeat delay: one press, one picture.
xdotool keydown F12
sleep 0.3
xdotool keyup F12
# Its picture is waited for (bounded: a busy machine draws slowly), then a moment more shows
# whether a second one follows.
for _ in $(seq 1 100); do
  [ "$(grabs)" -ge 2 ] && break
  sleep 0.2
done
sleep 1
held=$(grabs)

kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "exit status $rc after SIGTERM: $(cat "$WORK/game.err")"
[ "$held" = 2 ] || fail "F12 held over several frames saved $((held - 1)) pictures"
log=$(trace_file)
[ -n "$log" ] || fail "no trace.txt written"
[ "$(grep -c . "$log")" = 1 ] || fail "the trace holds errors: $(cat "$log")"

grab="$shots/GRAB_000.BMP"
read -r distinct sky grey green light red topsky _ <<<"$(bmp_classes "$grab")"
echo "GRAB_000.BMP: $distinct colours; per mille: sky $sky, grey $grey, green $green, light $light," \
  "red $red; top tenth sky $topsky"
[ "$distinct" -ge 200 ] || fail "the picture is blank or nearly single-coloured ($distinct colours)"
[ "$topsky" -ge 500 ] || fail "no sky along the top ($topsky per mille)"
[ "$grey" -ge 50 ] || fail "no track surface ($grey per mille grey)"
[ "$red" -ge 2 ] || fail "no wall or rumble strips ($red per mille red)"
[ "$green" -ge 50 ] || fail "no grass ($green per mille green)"
echo OK
