# A dedicated server that cannot start says what and why on its standard error and ends with
# a failure status, row by row: its port taken, an event list of which nothing is installed,
# a settings file that cannot be read. Each row runs the line-mode server without an operator
# (its input at its end presses Finish at once), bounded in time.
. "$(dirname "$0")/lib.sh"

unset DISPLAY
export SDL_AUDIODRIVER=dummy
use_demo_profile_on_free_ports
data="$XDG_DATA_HOME/vortrek"
profile="$data/Save/Demo/Demo.PLR"
cp "$profile" "$WORK/profile"

holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; cleanup' EXIT

# The highest port, so that the profile's range of ports is that one port: held, it leaves the
# server none to host on. The holder says "held" once it has the port (or "busy" when another
# program has it, which takes it from the server just the same).
hold_last_port() {
  python3 -u -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    s.bind(("", 65535))
    print("held")
except OSError:
    print("busy")
time.sleep(120)
' >"$WORK/holder" &
  holder=$!
  wait_for_line "$WORK/holder" "^\(held\|busy\)" || fail "the port holder did not start"
}

failed=()
# row NAME EXPECTED-TEXT: runs the server (60 s at most) and checks its status and stderr.
row() {
  local name=$1 expected=$2 rc=0
  timeout -s KILL $((60 * ${VORTREK_TEST_SLOWDOWN:-1})) env --default-signal=INT,HUP,TERM "$GAME" +dedicated \
    </dev/null >"$WORK/out" 2>"$WORK/err" || rc=$?
  if [ "$rc" = 0 ] || [ "$rc" = 137 ]; then
    echo "  FAIL $name: exit status $rc: $(tail -n 5 "$WORK/err")" >&2
    failed+=("$name")
  elif ! grep -qF -- "$expected" "$WORK/err"; then
    echo "  FAIL $name: no \"$expected\" on stderr: $(cat "$WORK/err")" >&2
    failed+=("$name")
  fi
}

sed -i 's/^Port Start=.*/Port Start="65535"/' "$profile"
hold_last_port
row "port taken" "Dedicated server: the session could not be hosted: no free network port from 65535"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
holder=
cp "$WORK/profile" "$profile"

printf '[SETTINGS]\nMaxPlayers=3\n[TRACKS]\nNOSUCH\nNOTHERE\n' >"$data/DedicatedServer.ini"
row "no event installed" "Dedicated server: cannot start: not one event of the settings is installed (\"NOSUCH\", \"NOTHERE\")"
rm -f "$data/DedicatedServer.ini"

mkdir "$data/DedicatedServer.ini"
row "settings unreadable" "Dedicated server: cannot start: the settings file $data/DedicatedServer.ini cannot be read: it is a folder"
rmdir "$data/DedicatedServer.ini"

[ ${#failed[@]} -eq 0 ] || fail "failed rows: ${failed[*]}"
echo OK
