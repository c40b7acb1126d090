# The dedicated server's terminal view: the game started as "+dedicated" in a tmux pane (a
# real terminal, no display), its pages read back with capture-pane. The events page comes
# first; the command line's "finish" hosts the session named by "+gamename" and loads the
# first event, whose status page shows; "exit" ends the program with status 0 and gives the
# terminal back.
. "$(dirname "$0")/lib.sh"

command -v tmux >/dev/null || fail "tmux is needed (scripts/install-deps installs it)"
unset DISPLAY
export SDL_AUDIODRIVER=dummy
use_demo_profile_on_free_ports

tmux="tmux -L vortrek-dedicated-$$ -f /dev/null"
cleanup_tmux() { $tmux kill-server 2>/dev/null || true; cleanup; }
trap cleanup_tmux EXIT
$tmux new-session -d -x 80 -y 24 \
  "TERM=screen '$GAME' +dedicated +gamename 'Demo' +password 'pw' 2>'$WORK/err'; echo \"exit \$?\" >'$WORK/rc'; stty -a >'$WORK/stty'; sleep 60" ||
  fail "tmux did not start"
screen() { $tmux capture-pane -p -t 0 2>/dev/null || true; }
# Waits (bounded) until the pane shows $1.
wait_for_screen() {
  for _ in $(seq 1 $((160 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.125
  done
  return 1
}
need_screen() { wait_for_screen "$1" || fail "$2: $(screen; tail -n 20 "$WORK/err")"; }
# A line-mode action typed on the view's command line (Ctrl-K, the text, Enter).
command_line() {
  $tmux send-keys -t 0 C-k
  $tmux send-keys -t 0 -l "$1"
  $tmux send-keys -t 0 Enter
}

need_screen "Selected Events:" "the events page never showed"
for text in "Korvan Vortrek TM 2004 Dedicated Server" "Available Events:" "Connection Type:" "< Exit >"; do
  screen | grep -qF -- "$text" || fail "the events page lacks \"$text\": $(screen)"
done
command_line finish
need_screen "Vote Status:" "the status page never showed"
need_screen "Practice" "the event never loaded: $(tail -n 5 "$WORK/err")"
status=$(screen)
for text in "Demo" "Demo Oval" "No vote in progress" "0 / "; do
  echo "$status" | grep -qF -- "$text" || fail "the status page lacks \"$text\": $status"
done

command_line exit
for _ in $(seq 1 $((160 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
  [ -s "$WORK/rc" ] && break
  sleep 0.125
done
[ -s "$WORK/rc" ] || fail "the server did not end: $(screen)"
[ "$(cat "$WORK/rc")" = "exit 0" ] || fail "$(cat "$WORK/rc"): $(tail -n 20 "$WORK/err")"
# The terminal is usable again: line editing and echo are back.
for _ in $(seq 1 40); do
  [ -s "$WORK/stty" ] && break
  sleep 0.125
done
grep -q " icanon" "$WORK/stty" || fail "the terminal was not given back: $(cat "$WORK/stty")"
grep -q -- "-echo " "$WORK/stty" && fail "the terminal's echo is still off"
echo OK
