# The "trace=" switch: level 5 acts as 2, a switch that is not first still counts,
# and no number means no trace file.
# The game runs until it is asked to quit; SIGTERM ends it normally, sent once the trace
# file is there (bounded), so a slow start on a loaded machine is not taken for a missing
# file.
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

timeout -s TERM 2 "$GAME" skipoptions trace=x >/dev/null 2>&1 || true
[ -z "$(find . "$HOME" -name trace.txt)" ] || fail "trace=x wrote a trace file"
echo OK
