# A first start on a fresh machine: Config.ini names no display adapter (VIDEOGUID is
# empty), so the game takes driver 0 and its configured mode, writes VIDEOGUID,
# VIDEODRIVER and VIDEOMODE, opens its window and runs, starting no other program and
# tracing no error. The next start finds its own choice and keeps it.
NEEDS_X=1
. "$(dirname "$0")/lib.sh"
config="$XDG_CONFIG_HOME/vortrek/Config.ini"

windows() { xdotool search --name "^$title\$" 2>/dev/null | wc -l; }
wait_for_window() {
  for _ in $(seq 1 120); do
    [ "$(windows)" -ge 1 ] && return 0
    sleep 0.25
  done
  return 1
}
key() { grep -E "^$1=" "$config" | head -n 1 | cut -d= -f2-; }

grep -qE '^VIDEOGUID=$' Config.ini || fail "the installation's Config.ini already names an adapter"

# --- First start, tracing errors only: the trace must stay empty ------------------------
env --default-signal=INT,HUP,TERM "$GAME" trace=1 skipoptions >/dev/null 2>"$WORK/first.err" &
pid=$!
wait_for_window || { kill -KILL $pid; fail "no window appeared: $(cat "$WORK/first.err")"; }
sleep 3
kill -0 $pid 2>/dev/null || fail "the game ended by itself"
children=$(pgrep -P $pid || true)
[ -z "$children" ] || fail "the game started other programs: $(ps -o pid=,args= -p "$children")"
kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "first start: exit status $rc: $(tail -n 40 "$WORK/first.err")"
log=$(trace_file)
[ -n "$log" ] || fail "no trace.txt written"
# The test's own TERM may land in a long step of the start (the instrumented build is slow):
# the game then says it ends at once, which is its answer to the signal, not an error.
errors=$(errors_besides_quit_guard "$log")
grep -q '^TRACE LEVEL = ' "$log" || fail "the trace has no heading: $(cat "$log")"
[ -z "$errors" ] || fail "the trace holds errors: $(cat "$log")"
rm -f "$log"

[ -f "$config" ] || fail "no per-user Config.ini"
guid=$(key VIDEOGUID)
echo "chosen: VIDEOGUID=$guid VIDEODRIVER=$(key VIDEODRIVER) VIDEOMODE=$(key VIDEOMODE)"
echo "$guid" | grep -qE '^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$' ||
  fail "VIDEOGUID is not an adapter identifier: '$guid'"
[ "$(key VIDEODRIVER)" = 0 ] || fail "VIDEODRIVER=$(key VIDEODRIVER)"
[ "$(key VIDEOMODE)" = 0 ] || fail "VIDEOMODE=$(key VIDEOMODE)"

# --- Second start: the choice is kept -----------------------------------------------------
cp "$config" "$WORK/config.before"
env --default-signal=INT,HUP,TERM "$GAME" trace=2 skipoptions >/dev/null 2>"$WORK/second.err" &
pid=$!
wait_for_trace "Entered Game::Restart()" || { kill -KILL $pid; fail "second start: no session"; }
kill -TERM $pid
wait_for_exit $pid
[ "$rc" = 0 ] || fail "second start: exit status $rc: $(tail -n 40 "$WORK/second.err")"
grep -qF "choosing the display" "$(trace_file)" && fail "second start chose the display again"
cmp -s "$config" "$WORK/config.before" || fail "Config.ini changed"
echo OK
