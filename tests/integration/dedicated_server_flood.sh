# A hosting dedicated server under a flood of junk on its game port (loopback only, bounded):
# 200,000 datagrams, random bytes of 1-600 and truncated or bit-flipped copies of a record
# and of a connection request, sent as fast as the socket takes them (20 s at most). Meanwhile a joined client keeps being
# served (it chats after the flood and gets the operator's answer), and afterwards the
# server's resident memory is within a few MB of what it was before the flood. A second,
# frozen client (stopped) is dropped after the settings' ClientTimeout and leaves its seat.
. "$(dirname "$0")/lib.sh"

dedicated_server_setup
use_demo_profile_on_free_ports
data="$XDG_DATA_HOME/vortrek"
printf '[SETTINGS]\nConnectionType=4\nUploadSpeed=10000\nMaxPlayers=4\nClientTimeout=5\n' >"$data/DedicatedServer.ini"

start_operated env --default-signal=INT,HUP,TERM "$GAME" +dedicated +gamename "Flood"
peers=
trap 'for p in $peers; do kill -CONT "$p" 2>/dev/null; kill -KILL "$p" 2>/dev/null; done; stop; cleanup' EXIT
need "$WORK/out" "^page 4" "the events page never came"
say finish
need "$WORK/out" "Session Info: Practice" "the event never loaded"

"$peer" --join "127.0.0.1:$port" --name ann --frames 100000 >"$WORK/ann" 2>&1 &
ann=$!
"$peer" --join "127.0.0.1:$port" --name bob --frames 100000 >"$WORK/bob" 2>&1 &
bob=$!
peers="$ann $bob"
need "$WORK/ann" "^joined node=" "ann did not join"
need "$WORK/bob" "^joined node=" "bob did not join"
need "$WORK/out" "Clients: 2 / " "the status never showed two clients"

# Bob freezes: his seat is free again after the five seconds of ClientTimeout (the default
# library time-out held it for 90).
kill -STOP "$bob"
need "$WORK/out" "Clients: 1 / " "the frozen client kept its seat"

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
# The resident size once it has settled: the largest of a few readings a moment apart.
settled_rss() {
  local most=0 now
  for _ in 1 2 3 4; do
    now=$(rss)
    [ "$now" -gt "$most" ] && most=$now
    sleep 0.25
  done
  echo "$most"
}
before=$(settled_rss)

python3 - "$port" <<'PYEOF' || fail "the flood could not be sent"
import os, random, socket, sys, time
port = int(sys.argv[1])
rng = random.Random(184)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
s.setblocking(False)
# A record (its four-byte prefix: header and payload sizes, a one-byte header, a payload)
# and a connection request of the handshake, each to be cut short or have one bit flipped.
record = bytes([1, 0, 8, 0, 0x81]) + bytes(range(8))
request = b"<<DWWsock>> TCPReq someone else"
sent, deadline = 0, time.monotonic() + 20
while sent < 200000 and time.monotonic() < deadline:
    kind = sent % 5
    real = record if kind < 3 else request
    if kind == 0:
        data = os.urandom(rng.randrange(1, 601))
    elif kind % 2 == 1:
        data = real[: rng.randrange(1, len(real))]
    else:
        b = bytearray(real)
        b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
        data = bytes(b)
    try:
        s.sendto(data, ("127.0.0.1", port))
        sent += 1
    except BlockingIOError:
        time.sleep(0.0005)
print("sent", sent)
PYEOF

# The client is still served: its chat line reaches the operator, the operator's its.
say "say after the flood"
need "$WORK/ann" "^chat after the flood$" "the joined client was not served after the flood"
after=$(settled_rss)
grown=$(( (after - before) / 1024 ))
echo "resident memory: before ${before} kB, after ${after} kB"
# Under the address checker freed memory waits in its quarantine (up to 256 MB), so the
# resident size says nothing there; the plain build judges it.
if [ -z "${VORTREK_TEST_SANITIZED:-}" ]; then
  [ "$grown" -le 4 ] || fail "the flood left ${grown} MB more resident memory (before ${before} kB, after ${after} kB)"
fi

say exit
exec 7>&-
wait_for_exit "$pid"
[ "$rc" = 0 ] || fail "exit status $rc: $(tail -n 20 "$WORK/err")"
echo OK
