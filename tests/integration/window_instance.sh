# The game's window on an X display: the game opens one window titled with the product
# title and closes it at exit (the window manager's close request quits the game); a second
# start while the first runs reports the other instance on stderr and ends before it opens
# any log, with a non-zero status, and the first keeps running with its trace intact; an
# attended second start shows its box, which ends with it;
# after the first is killed with SIGKILL a new start succeeds; when the display goes away
# under it, it saves as at a quit and ends with status 1.
NEEDS_X=1
X_MESSAGE_BOXES=1
. "$(dirname "$0")/lib.sh"
# Both instances share the per-user data folder (and so the lock); the second gets its own
# configuration folder whose Config.ini puts its log into "Log2", so each trace stays whole.
second_config="$WORK/config2"
mkdir -p "$second_config/vortrek"
sed 's/^LOGDIR=.*/LOGDIR=Log2\\/' Config.ini >"$second_config/vortrek/Config.ini"

# The trace of the instances whose log folder is $1 ("Log" or "Log2").
trace_of() { find "$XDG_DATA_HOME" . -path "*/$1/trace.txt" 2>/dev/null | head -n 1; }
wait_for_trace_in() {
  for _ in $(seq 1 120); do
    log=$(trace_of "$1")
    if [ -n "$log" ] && grep -qF "$2" "$log"; then return 0; fi
    sleep 0.25
  done
  return 1
}
windows() { xdotool search --name "^$title\$" 2>/dev/null | wc -l; }
phases() { grep -o 'Entered Game::[A-Za-z]*()' "$(trace_of "$1")" | tr '\n' ' '; }
# Starts the game in the background with the default signal actions; $1 is where its
# stderr goes. The previous trace of "Log" is removed first.
start_game() {
  rm -f "$(trace_of Log)"
  env --default-signal=INT,HUP,TERM "$GAME" trace=2 skipoptions >/dev/null 2>"$1" &
}


# --- One window, titled, read back by the game and seen by the X server ---------------
start_game "$WORK/first.err"
pid=$!
wait_for_trace_in Log "Entered Game::Restart()" || { kill -KILL $pid; fail "the session never started"; }
grep -qF "Created window \"$title\"" "$(trace_of Log)" || fail "no window titled \"$title\" in the trace"
[ "$(windows)" = 1 ] || fail "$(windows) windows titled \"$title\" on the display"

# --- A second start reports the first and ends before opening any log ----------------
first_trace=$(cat "$(trace_of Log)")
rc=0
XDG_CONFIG_HOME="$second_config" timeout -s KILL 60 "$GAME" trace=2 skipoptions >/dev/null 2>"$WORK/second.err" || rc=$?
[ "$rc" = 1 ] || fail "second start: exit status $rc: $(tail -n 40 "$WORK/second.err")"
grep -qF "Another instance of $title is already running." "$WORK/second.err" ||
  fail "second start did not report the other instance: $(cat "$WORK/second.err")"
[ -z "$(trace_of Log2)" ] || fail "second start opened a trace: $(cat "$(trace_of Log2)")"
case "$(cat "$(trace_of Log)")" in
  "$first_trace"*) ;;
  *) fail "the first instance's trace.txt was changed by the second start" ;;
esac
kill -0 $pid 2>/dev/null || fail "the first instance ended"
[ "$(windows)" = 1 ] || fail "$(windows) windows after the second start"

# --- Attended, the second start says why on stderr and in its message box ----------------
# The test's display can always show the box (X_MESSAGE_BOXES), whatever fonts or programs
# the machine has: the box is seen, then SIGTERM ends the start with it (status 1: the start
# failed), and no window or process of the box is left.
(
  unset VORTREK_UNATTENDED
  XDG_CONFIG_HOME="$second_config" exec env --default-signal=INT,HUP,TERM "$GAME" trace=2 skipoptions >/dev/null 2>"$WORK/third.err"
) &
third=$!
for _ in $(seq 1 120); do
  [ "$(box_windows)" -ge 1 ] && break
  kill -0 $third 2>/dev/null || break
  sleep 0.25
done
[ "$(box_windows)" -ge 1 ] || { kill -KILL $third 2>/dev/null || true; fail "attended second start showed no box: $(cat "$WORK/third.err")"; }
grep -qF "Another instance of $title is already running." "$WORK/third.err" ||
  { kill -KILL $third 2>/dev/null || true; fail "attended second start wrote nothing to stderr: $(cat "$WORK/third.err")"; }
box_process=$(cat /proc/$third/task/*/children 2>/dev/null || true)
kill -TERM $third
wait_for_exit $third
[ "$rc" = 1 ] || fail "attended second start: exit status $rc after SIGTERM: $(cat "$WORK/third.err")"
for _ in $(seq 1 40); do [ "$(box_windows)" = 0 ] && break; sleep 0.05; done
[ "$(box_windows)" = 0 ] || fail "the message box outlived its game"
for p in $box_process; do
  [ "$(ps -o stat= -p "$p" 2>/dev/null | cut -c1)" = Z ] || ! kill -0 "$p" 2>/dev/null ||
    fail "the box's process $p outlived its game"
done
rc=0

# --- Closing the window quits the game, which closes the window ----------------------
if command -v python3 >/dev/null; then
  close_window "$(xdotool search --name "^$title\$" | head -n 1)" || fail "close request not sent"
  wait_for_exit $pid
  grep -qF "Window closed: quit requested" "$(trace_of Log)" || fail "the close request did not reach the game"
else
  echo "python3 missing: ending the first instance with SIGTERM instead of a close request"
  kill -TERM $pid
  wait_for_exit $pid
fi
[ "$rc" = 0 ] || fail "first instance: exit status $rc: $(tail -n 40 "$WORK/first.err")"
grep -qF "Destroyed the game windows" "$(trace_of Log)" || fail "the window was not destroyed at exit"
[ "$(windows)" = 0 ] || fail "a window is left after exit"

# --- A killed instance leaves no lock behind -------------------------------------------
start_game "$WORK/killed.err"
pid=$!
wait_for_trace_in Log "Created window" || { kill -KILL $pid; fail "the game did not start again"; }
kill -KILL $pid
wait $pid 2>/dev/null || true
start_game "$WORK/after.err"
pid=$!
wait_for_trace_in Log "Entered Game::Restart()" || { kill -KILL $pid; fail "start after SIGKILL failed: $(cat "$WORK/after.err")"; }
grep -qF "Another instance" "$WORK/after.err" && fail "start after SIGKILL saw another instance"

# --- The display goes away under a race -----------------------------------------------------
# That game's X server ends: the game says so in one line, leaves through Post (saving the
# profile, as a quit does) and Exit, and ends with status 1. The race runs a moment first:
# a quit that finds the session still loading ends the game after its grace, unsaved.
sleep 2
kill -TERM "$xvfb_pid"
wait_for_exit $pid
[ "$rc" = 1 ] || fail "after the display was lost: exit status $rc: $(tail -n 40 "$WORK/after.err")"
[ "$(grep -c "connection to the display was lost" "$WORK/after.err")" = 1 ] ||
  fail "no one line about the lost display: $(tail -n 20 "$WORK/after.err")"
awk '/connection to the display was lost/ { lost = 1 } lost && /Player.PLR/ && /Retcode: 0/ { saved = 1 }
     END { exit saved ? 0 : 1 }' "$(trace_of Log)" ||
  fail "the profile was not saved after the display was lost: $(tail -n 30 "$(trace_of Log)")"
grep -qF "Entered Game::Exit()" "$(trace_of Log)" || fail "the game did not leave through Exit"
echo OK
