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

window_id() { xdotool search --name "^$title\$" 2>/dev/null | head -n 1; }
grabs() { find "$shots" -maxdepth 1 -name 'GRAB_*.BMP' 2>/dev/null | wc -l; }

# The share (per mille) of a 24-bit BMP's pixels in each colour class, over the whole
# picture and over its top tenth: "distinct sky grey green light red top_sky".
bmp_classes() {
  local file=$1 width height stride
  width=$(od -An -tu4 -j18 -N4 "$file" | tr -d ' ')
  height=$(od -An -tu4 -j22 -N4 "$file" | tr -d ' ')
  stride=$(( (width * 3 + 3) / 4 * 4 ))
  od -An -v -tu1 -j54 -w"$stride" "$file" | awk -v w="$width" -v h="$height" '
    {
      y = h - 1 - (NR - 1)  # rows are stored bottom-up
      for (x = 0; x < w; ++x) {
        b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3)
        seen[r "," g "," b] = 1
        if (b > r + 30 && b >= g) { sky++; if (y < h / 10) topsky++ }
        else if (g > r + 15 && g > b + 15) green++
        else if (r > g + 60 && r > b + 60) red++
        else if (r - g < 24 && g - r < 24 && g - b < 24 && b - g < 24) {
          if (r < 170) grey++; else light++
        }
      }
    }
    END {
      n = w * h; top = w * int(h / 10)
      for (k in seen) distinct++
      printf "%d %d %d %d %d %d %d\n", distinct, 1000 * sky / n, 1000 * grey / n, 1000 * green / n,
             1000 * light / n, 1000 * red / n, 1000 * topsky / top
    }'
}

# Without the loading screen's pictures the loading frames are black: the colours of the
# screenshot can only come from the track drawn in the frame loop.
find . -maxdepth 1 \( -iname Load.jpg -o -iname VMLOAD.MAS \) -delete
find Tracks -iname "*_Load.jpg" -delete

env --default-signal=INT,HUP,TERM "$GAME" trace=1 skipoptions >/dev/null 2>"$WORK/game.err" &
pid=$!
for _ in $(seq 1 120); do
  [ -n "$(window_id)" ] && break
  sleep 0.25
done
win=$(window_id)
[ -n "$win" ] || { kill -KILL $pid; fail "no window appeared: $(cat "$WORK/game.err")"; }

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
read -r distinct sky grey green light red topsky <<<"$(bmp_classes "$grab")"
echo "GRAB_000.BMP: $distinct colours; per mille: sky $sky, grey $grey, green $green, light $light," \
  "red $red; top tenth sky $topsky"
[ "$distinct" -ge 200 ] || fail "the picture is blank or nearly single-coloured ($distinct colours)"
[ "$topsky" -ge 500 ] || fail "no sky along the top ($topsky per mille)"
[ "$grey" -ge 50 ] || fail "no track surface ($grey per mille grey)"
[ "$red" -ge 2 ] || fail "no wall or rumble strips ($red per mille red)"
[ "$green" -ge 50 ] || fail "no grass ($green per mille green)"
echo OK
