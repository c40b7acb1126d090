# The "trace=" switch: level 5 acts as 2, a switch that is not first still counts,
# and no number means no trace file.
# The game runs until it is asked to quit; SIGTERM after two seconds ends it normally.
. "$(dirname "$0")/lib.sh"

timeout -s TERM 2 "$GAME" skipoptions trace=5 >/dev/null 2>&1 || true
log=$(find . "$HOME" -name trace.txt | head -n 1)
[ -n "$log" ] || fail "no trace.txt written"
head -c 17 "$log" | od -c | head -n 2
[ "$(head -c 17 "$log")" = $'\nTRACE LEVEL = 2' ] || fail "header is not the level-2 header"
rm -f "$log"

timeout -s TERM 2 "$GAME" skipoptions trace=x >/dev/null 2>&1 || true
[ -z "$(find . "$HOME" -name trace.txt)" ] || fail "trace=x wrote a trace file"
echo OK
