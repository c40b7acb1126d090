# The "trace=" switch: level 5 acts as 2, a switch that is not first still counts,
# and no number means no trace file.
# The game runs until it is asked to quit; SIGTERM ends it normally, sent once the trace
# file (or without one, the per-user Config.ini) is there (bounded), so a slow start on a
# loaded machine is not taken for a missing file.
. "$(dirname "$0")/lib.sh"

"$GAME" skipoptions trace=5 >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 120); do
  [ -z "$(trace_file)" ] || break
  sleep 0.25
done
kill -TERM "$pid" 2>/dev/null || true
wait_for_exit "$pid"
log=$(trace_file)
[ -n "$log" ] || fail "no trace.txt written"
head -c 17 "$log" | od -c | head -n 2
[ "$(head -c 17 "$log")" = $'\nTRACE LEVEL = 2' ] || fail "header is not the level-2 header"
rm -f "$log"

# Without a trace the game's first write of its per-user Config.ini (it records the display
# it chose) shows that it is running; it is ended once that is there (bounded).
rm -rf "$XDG_CONFIG_HOME/vortrek"
"$GAME" skipoptions trace=x >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 120); do
  [ -f "$XDG_CONFIG_HOME/vortrek/Config.ini" ] && break
  sleep 0.25
done
[ -f "$XDG_CONFIG_HOME/vortrek/Config.ini" ] || echo "note: no per-user Config.ini appeared"
sleep 0.5
kill -TERM "$pid" 2>/dev/null || true
wait_for_exit "$pid"
[ -z "$(find . "$HOME" -name trace.txt)" ] || fail "trace=x wrote a trace file"
echo OK
