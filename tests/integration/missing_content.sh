# An installation without scene files, or without vehicle files, fails the start: the
# trace and stderr say why, Exit still runs and the game ends with a non-zero status.
. "$(dirname "$0")/lib.sh"

check_start_fails() {  # pattern of the files to remove, expected trace line
  rm -rf "$WORK/case"
  cp -r "$DEMO" "$WORK/case"
  (
    cd "$WORK/case"
    find . -iname "$1" -delete
    rc=0
    timeout -s KILL 30 "$GAME" trace=2 skipoptions >/dev/null 2>"$WORK/err" || rc=$?
    [ "$rc" = 1 ] || fail "$1 removed: exit status $rc: $(tail -n 40 "$WORK/err")"
    grep -qF "$2" "$WORK/err" || fail "$1 removed: no '$2' on stderr: $(cat "$WORK/err")"
    log=$(find . "$HOME" -name trace.txt | head -n 1)
    [ -n "$log" ] || fail "$1 removed: no trace.txt written"
    grep -qF "$2" "$log" || fail "$1 removed: no '$2' line"
    phases=$(grep -o 'Entered Game::[A-Za-z]*()' "$log" | tr '\n' ' ')
    [ "$phases" = "Entered Game::Enter() Entered Game::Exit() " ] || fail "$1 removed: phases $phases"
    rm -f "$log"
  )
}

check_start_fails '*.scn' "No scene files found"
check_start_fails '*.veh' "No vehicle files found"
echo OK
