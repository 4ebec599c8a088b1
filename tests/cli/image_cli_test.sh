#!/usr/bin/env bash
# orvenna-cli image from outside: usage errors, refused files, failures with the engine's
# message, and Ctrl+C. Usage: image_cli_test.sh PATH/TO/orvenna-cli
source "$(dirname "$0")/scratch.sh"
mkdir -p src
echo a >src/a.txt

# Bad usage: exit status 2 and nothing written.
while IFS='|' read -r args; do
  set +e
  # shellcheck disable=SC2086
  "$cli" image $args >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "\"image $args\" ended with $rc, not 2"
done <<'CASES'
src
-o out.iso
-o out.iso --cache-mb 0 src
-o out.iso --cache-mb lots src
-o out.iso --bogus src
-o
CASES
[ ! -e out.iso ] || fail "a usage error wrote out.iso"

# Runs the tool; keeps its exit status in rc and its standard error in err.
run() {
  set +e
  err=$("$cli" image "$@" 2>&1 >/dev/null)
  rc=$?
  set -e
}

run -o out.iso src missing-folder
[ "$rc" = 1 ] && [[ "$err" == *'"missing-folder"'* ]] || fail "missing PATH: $rc $err"

run -o out.iso --boot missing.img src
[ "$rc" = 1 ] && [[ "$err" == *'"missing.img"'* ]] && [ ! -e out.iso ] || fail "missing boot image: $rc $err"

run -o no/such/dir/out.iso src
[ "$rc" = 1 ] && [[ "$err" == *"CAN'T CREATE FILE \"$work/no/such/dir/out.iso\""* || "$err" == *"CAN'T CREATE FILE \"no/such/dir/out.iso\""* ]] ||
  fail "missing output folder: $rc $err"
[ ! -e no ] || fail "a failed save left files behind"

# Files the project cannot hold are listed with the reason; the rest is saved.
mkfifo src/pipe
long=$(printf 'n%.0s' $(seq 1 120)).txt
echo x >"src/$long"
run -o out.iso src
[ "$rc" = 0 ] || fail "save with refused files: $rc $err"
[[ "$err" == *pipe* ]] || fail "the FIFO is not listed as left out: $err"
[[ "$err" == *"$long"* ]] || fail "the long name is not listed as left out: $err"
rm src/pipe "src/$long"

# A new volume is dated today and names the program, as the wizard's defaults do.
created=$(dd if=out.iso bs=1 skip=$((16 * 2048 + 813)) count=8 2>/dev/null)
[ "$created" = "$(date +%Y%m%d)" ] || fail "creation date $created, not today"
isoinfo -d -i out.iso | grep -qx 'Application id: ORVENNA' || fail "no application id"

# A folder whose name is longer than a Joliet name may be is renamed once, by name, and
# everything below it is saved in it.
mkdir -p "src/$long.d/deeper"
echo y >"src/$long.d/f.txt"
echo z >"src/$long.d/deeper/g.txt"
run -o out.iso src
[ "$rc" = 0 ] || fail "save with a long folder name: $rc $err"
renamed=$(grep -c 'renamed: ' <<<"$err" || true)
[ "$renamed" = 1 ] && [[ "$err" == *"$long.d"* ]] || fail "the renamed folder is not one line naming it: $err"
short=$(isoinfo -l -J -i out.iso | grep -c "^Directory listing of /src/${long:0:20}" || true)
[ "$short" = 2 ] || fail "the renamed folder does not hold its files"
rm -r "src/$long.d"

# What this user may not read is left out by name and the rest is saved. Root reads
# everything, so as root the tool runs as an ordinary user where it can.
user=()
[ "$(id -u)" != 0 ] || user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
mkdir -p own/src/locked
echo ok >own/src/ok.txt
echo no >own/src/noread.txt
echo in >own/src/locked/in.txt
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  chown -R 65534:65534 own
fi
if "${user[@]}" test -x "$cli"; then
  chmod 000 own/src/noread.txt own/src/locked
  set +e
  err=$("${user[@]}" "$cli" image -o own/out.iso own/src 2>&1 >/dev/null)
  rc=$?
  set -e
  chmod 755 own/src/locked
  [ "$rc" = 0 ] || fail "save with unreadable entries: $rc $err"
  [[ "$err" == *"CAN'T READ FILE \"$work/own/src/noread.txt\""* ]] || fail "unreadable file: $err"
  [[ "$err" == *"CAN'T READ FOLDER \"$work/own/src/locked\""* ]] || fail "unreadable folder: $err"
else
  echo "unreadable entries not checked: the tool cannot run as an ordinary user here"
fi

# Ctrl+C stops the save through the engine: its message, exit status 1. The output is a FIFO
# nobody reads yet, so the save cannot finish before the signal arrives.
head -c $((8 << 20)) /dev/urandom >src/big.bin
mkfifo slow.iso
"$cli" image --cache-mb 2 -o slow.iso src 2>stop.err &
pid=$!
# Ctrl+C once the tool catches it (SIGINT is bit 2 of its caught signals in /proc); a signal
# sent while it still starts would end it before it could answer. At most a minute.
catches_ctrl_c() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status") && (((16#$mask >> 1) & 1))
}
for _ in $(seq 600); do
  catches_ctrl_c && break
  sleep 0.1
done
kill -INT "$pid"
sleep 0.2
# A save stopped before it met the full FIFO has closed it: then no writer comes any more.
timeout 30 cat slow.iso >/dev/null || true
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" = 1 ] && grep -q "OPERATION ABORTED BY USER" stop.err || fail "Ctrl+C: $rc $(cat stop.err)"
echo "cli behaves"
