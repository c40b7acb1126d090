# The dedicated server's terminal view: the game started as "+dedicated" in a tmux pane (a
# real terminal, no display; its standard error on the same terminal), its pages read back
# with capture-pane. The events page comes first; the command line's "finish" hosts the
# session named by "+gamename" and loads the first event, whose status page shows. Nothing
# but the view writes to the terminal: a line written to the server's standard error shows
# on the chat list, and the caption and labels stay in place through the hosting, a client's
# chat line and the next event (the track closed and opened again). The client's chat line,
# full of control sequences (a window title, a cleared screen, a bell), shows with them
# replaced. "exit" ends the program with status 0 and gives the terminal back.
. "$(dirname "$0")/lib.sh"

command -v tmux >/dev/null || fail "tmux is needed (scripts/install-deps installs it)"
dedicated_server_setup
use_demo_profile_on_free_ports

tmux="tmux -L vortrek-dedicated-$$ -f /dev/null"
cleanup_tmux() { $tmux kill-server 2>/dev/null || true; cleanup; }
trap cleanup_tmux EXIT
# The pane runs the game in the foreground (its process id in $WORK/pid, its standard error
# the pane's terminal), then keeps its exit status and the terminal's modes.
cat >"$WORK/pane" <<EOF
TERM=screen sh -c 'echo \$\$ >"\$0/pid"; exec "\$@"' "$WORK" "$GAME" +dedicated +gamename Demo +password pw
echo "exit \$?" >"$WORK/rc"
stty -a >"$WORK/stty"
sleep 60
EOF
$tmux new-session -d -x 80 -y 24 "sh '$WORK/pane'" || fail "tmux did not start"
screen() { $tmux capture-pane -p -t 0 2>/dev/null || true; }
# Waits (bounded) until the pane shows $1.
wait_for_screen() {
  for _ in $(seq 1 $((160 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.125
  done
  return 1
}
need_screen() { wait_for_screen "$1" || fail "$2: $(screen)"; }
# The caption on the first row and the status page's labels in their places (a redraw under
# way is waited out, bounded).
page_whole_now() {
  shown=$(screen)
  [ "$(head -n 1 <<<"$shown" | grep -cF "Korvan Vortrek TM 2004 Dedicated Server")" = 1 ] || return 1
  for text in "Game Name:" "Connection:" "Clients:" "Session Info:" "Vote Status:" "Uptime:" "Chat:" "Next Event >>"; do
    grep -qF -- "$text" <<<"$shown" || return 1
  done
}
status_page_whole() {
  for _ in $(seq 1 $((40 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
    page_whole_now && return 0
    sleep 0.125
  done
  fail "$1: the caption or a label of the status page is not in place: $shown"
}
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
need_screen "Practice" "the event never loaded"
status=$(screen)
for text in "Demo" "Demo Oval" "No vote in progress" "0 / "; do
  echo "$status" | grep -qF -- "$text" || fail "the status page lacks \"$text\": $status"
done
status_page_whole "after hosting"

# What the program writes to its standard error goes onto the chat list, not over the page.
[ -s "$WORK/pid" ] || fail "the game's process id was not kept"
echo "a line on the standard error" >"/proc/$(cat "$WORK/pid")/fd/2"
need_screen "* a line on the standard error" "the standard error's line is not on the view"
status_page_whole "after a line on the standard error"

# A client's chat line that would set the window's title, clear the screen and ring the bell.
"$peer" --join "127.0.0.1:$port" --password pw --name ann --frames 2400 \
  --chat 60:"$(printf 'hi \033]0;owned\007\033[2J\033[Hgone\bx')" >"$WORK/ann" 2>&1 &
ann=$!
need_screen "ann: hi ?]0;owned??[2J?[Hgone?x" "the client's chat line did not show with its controls replaced"
status_page_whole "after the client's chat line"
title=$($tmux display-message -p -t 0 '#{pane_title}')
[ "$title" != owned ] || fail "the client's chat line set the terminal's title"

# The next event: the track is closed and opened again, and the page stays whole.
command_line "next event"
need_screen "ok  next event" "the next event was refused"
need_screen "Practice" "the next event never loaded"
status_page_whole "after the next event"
$tmux send-keys -t 0 C-l
status_page_whole "after Ctrl-L"
kill "$ann" 2>/dev/null || true
wait "$ann" 2>/dev/null || true

command_line exit
for _ in $(seq 1 $((160 * ${VORTREK_TEST_SLOWDOWN:-1}))); do
  [ -s "$WORK/rc" ] && break
  sleep 0.125
done
[ -s "$WORK/rc" ] || fail "the server did not end: $(screen)"
[ "$(cat "$WORK/rc")" = "exit 0" ] || fail "$(cat "$WORK/rc"): $(screen)"
# The terminal is usable again: line editing and echo are back.
for _ in $(seq 1 40); do
  [ -s "$WORK/stty" ] && break
  sleep 0.125
done
grep -q " icanon" "$WORK/stty" || fail "the terminal was not given back: $(cat "$WORK/stty")"
grep -q -- "-echo " "$WORK/stty" && fail "the terminal's echo is still off"
echo OK
