#!/usr/bin/env bash
# Ctrl+C (SIGINT) in each phase of a recording and of an erase, on the emulated writer running
# in scaled time: the data phase and the format of a DVD+RW stop at once; an erase and a session
# close cannot be stopped, which is said at once, and a second Ctrl+C does not end the program.
# Usage: interrupt_cli_test.sh PATH/TO/orvenna-cli (orvenna-vdrive lies next to it)
source "$(dirname "$0")/scratch.sh"
vdrive="$(dirname "$cli")/orvenna-vdrive"
export ORVENNA_VDRIVE_STATE="$work/state"
mkdir -p src
echo small >src/small.txt
head -c $((24 << 20)) /dev/urandom >big.bin

# Starts the tool in the background, its standard error in err.txt.
start() {
  "$cli" "$@" 2>err.txt &
  pid=$!
}
# Waits (up to 60 s) until the command given succeeds.
wait_until() {
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the tool ended before: $*; $(cat err.txt)"
    sleep 0.1
  done
  fail "never: $*"
}
shows() { "$vdrive" show 0 | grep -q "$1"; }
says() { grep -qF "$1" err.txt; }
# The text is said on two lines: a second Ctrl+C was answered as the first.
says_twice() { [ "$(grep -cF "$1" err.txt)" -ge 2 ]; }
# Waits for the tool's end; its exit status in rc and the seconds since the call in took.
finish() {
  local from=$SECONDS
  set +e
  wait "$pid"
  rc=$?
  set -e
  took=$((SECONDS - from))
}

# Writing: the recording stops within a moment, nothing is closed.
"$vdrive" insert 0 cd-r >/dev/null
"$vdrive" timescale 0 1 >/dev/null
start burn big.bin
wait_until shows "next writable address: [1-9]"
kill -INT "$pid"
finish
[ "$rc" = 1 ] && says "OPERATION ABORTED BY USER" && ! says "closing the session" &&
  [ "$took" -le 3 ] || fail "Ctrl+C while writing: $rc after ${took}s: $(cat err.txt)"

# The format of an unformatted DVD+RW before its first write: the wait ends, the drive formats
# on and the disc takes a recording once it is done.
"$vdrive" insert 0 dvd+rw >/dev/null
"$vdrive" timescale 0 0.2 >/dev/null
start burn src
wait_until shows "(formatted)"
kill -INT "$pid"
finish
[ "$rc" = 1 ] && says "OPERATION ABORTED BY USER" && says "FORMAT IN PROGRESS" &&
  [ "$took" -le 2 ] || fail "Ctrl+C while formatting: $rc after ${took}s: $(cat err.txt)"
wait_until_ready() {
  for _ in $(seq 300); do
    "$cli" disc 2>/dev/null | grep -Eq "status: +(empty|closed)" && return 0
    sleep 0.1
  done
  fail "the DVD+RW stays unusable after its format"
}
wait_until_ready
"$vdrive" timescale 0 0 >/dev/null
"$cli" burn src 2>err.txt || fail "burn after the stopped format: $(cat err.txt)"

# Closing the session (15 s): said at once, not stopped, the disc closed as asked; the second
# Ctrl+C is answered the same way while the program goes on.
"$vdrive" insert 0 cd-r >/dev/null
"$vdrive" timescale 0 0.5 >/dev/null
start burn src
wait_until says "closing the session..."
closing="closing the session, this cannot be stopped; the disc is usable when it ends"
kill -INT "$pid"
wait_until says "$closing"
kill -INT "$pid"
wait_until says_twice "$closing"
finish
[ "$rc" = 0 ] && says "MB recorded" || fail "Ctrl+C while closing: $rc $(cat err.txt)"
shows "session 1: complete" || fail "the session was not closed: $("$vdrive" show 0)"

# Erasing: said at once, not stopped; with a recording to follow, that one does not start.
"$vdrive" timescale 0 0 >/dev/null
"$vdrive" insert 0 cd-rw >/dev/null
"$cli" burn src 2>/dev/null
"$vdrive" timescale 0 0.1 >/dev/null
for command in "erase" "burn --erase-first src"; do
  # shellcheck disable=SC2086
  start $command
  wait_until shows "(blank)"
  kill -INT "$pid"
  wait_until says "erasing the disc, this cannot be stopped"
  kill -INT "$pid"
  wait_until says_twice "erasing the disc, this cannot be stopped"
  finish
  if [ "$command" = erase ]; then
    [ "$rc" = 0 ] && says "the disc is usable when it ends" && says "the disc is blank" ||
      fail "Ctrl+C while erasing: $rc $(cat err.txt)"
    "$vdrive" timescale 0 0 >/dev/null
    "$cli" burn src 2>/dev/null
    "$vdrive" timescale 0 0.1 >/dev/null
  else
    [ "$rc" = 1 ] && says "the recording after it will not start" &&
      says "OPERATION ABORTED BY USER" || fail "Ctrl+C while erasing first: $rc $(cat err.txt)"
    shows "medium: cd-rw (blank)" || fail "a recording followed the erase: $("$vdrive" show 0)"
  fi
done
echo "interrupt_cli: ok"
