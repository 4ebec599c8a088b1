#!/usr/bin/env bash
# orvenna-cli erase, burn, continue and burn-image on the emulated writer: usage errors, the
# disc checks, a new disc, a further session, an image, and failures with the engine's message.
# Usage: burn_cli_test.sh PATH/TO/orvenna-cli (orvenna-vdrive lies next to it)
source "$(dirname "$0")/scratch.sh"
vdrive="$(dirname "$cli")/orvenna-vdrive"
export ORVENNA_VDRIVE_STATE="$work/state"
"$vdrive" timescale 0 0 >/dev/null
mkdir -p src/dir
echo first >src/one.txt
head -c 300000 /dev/urandom >src/dir/two.bin

# Runs the tool; keeps its exit status in rc and its standard error in err.
run() {
  set +e
  err=$("$cli" "$@" 2>&1 >/dev/null)
  rc=$?
  set -e
}

while IFS='|' read -r args; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 2 ] || fail "\"$args\" ended with $rc, not 2: $err"
done <<'CASES'
burn
burn --speed fast src
burn --bogus src
continue --erase-first src
burn-image
burn-image a.iso b.iso
erase --quick
CASES

run burn --drive 7 src
[ "$rc" = 1 ] && [[ "$err" == *"no drive 7"* ]] || fail "missing drive: $rc $err"

"$vdrive" eject 0 >/dev/null
run burn src
[ "$rc" = 1 ] && [[ "$err" == *"no disc"* ]] || fail "no disc: $rc $err"

# A new disc, then a session that takes it in; the last volume holds both.
"$vdrive" insert 0 cd-r >/dev/null
run burn src/one.txt src/dir
[ "$rc" = 0 ] && [[ "$err" == *"closing the session..."* ]] || fail "burn: $rc $err"
# Every recording ends with how the drive buffer fared.
[[ "$err" =~ drive\ buffer\ (lowest\ [0-9]+%\ after\ the\ first\ second,\ empty\ [0-9]+\ times|not\ read\ after\ the\ first\ second)\;\ average\ write\ speed\ [0-9]+\ KB/s ]] ||
  fail "no buffer line: $err"
echo second >src/three.txt
run continue src/three.txt
[ "$rc" = 0 ] || fail "continue: $rc $err"
"$vdrive" export 0 disc.iso --session 2 >/dev/null
xorriso -osirrox on -indev disc.iso -extract / out >/dev/null 2>&1
cmp out/one.txt src/one.txt && cmp out/dir/two.bin src/dir/two.bin && cmp out/three.txt src/three.txt ||
  fail "the second session does not hold every file"

run erase
[ "$rc" = 1 ] && [[ "$err" == *"CD-R cannot be erased"* ]] || fail "erase of a CD-R: $rc $err"

# A DVD-RW (sequential, formatted by the first recording) takes further sessions, each volume
# holding the files before it, and a new disc over them.
"$vdrive" insert 0 dvd-rw-seq >/dev/null
run burn src/one.txt
[ "$rc" = 0 ] || fail "burn of DVD-RW: $rc $err"
run continue src/dir
[ "$rc" = 0 ] || fail "continue of DVD-RW: $rc $err"
run continue src/three.txt
[ "$rc" = 0 ] || fail "second continue of DVD-RW: $rc $err"
rm -rf out && "$vdrive" export 0 disc.iso >/dev/null
xorriso -osirrox on -indev disc.iso -extract / out >/dev/null 2>&1
cmp out/one.txt src/one.txt && cmp out/dir/two.bin src/dir/two.bin && cmp out/three.txt src/three.txt ||
  fail "the DVD-RW's last volume does not hold every file"
run burn src/three.txt
[ "$rc" = 0 ] || fail "burn over a recorded DVD-RW: $rc $err"

# A test write only where the medium simulates it; elsewhere it is refused and the disc is
# left as it was. Nothing is closed after a test write.
while IFS='|' read -r kind want message; do
  "$vdrive" insert 0 "$kind" >/dev/null
  before=$("$vdrive" show 0)
  run burn --test src
  [ "$rc" = "$want" ] && [[ "$err" == *"$message"* ]] && [[ "$err" != *"closing the session"* ]] ||
    fail "test write on $kind: $rc $err"
  [ "$("$vdrive" show 0)" = "$before" ] || fail "the test write changed the $kind"
done <<'CASES'
dvd-r|0|(test write, nothing was burned)
dvd-rw-ro|1|TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RW
dvd-rw-seq|1|TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RW
dvd+r|1|TEST/DUMMY WRITE NOT POSSIBLE ON DVD+R
dvd+rw|1|TEST/DUMMY WRITE NOT POSSIBLE ON DVD+RW
dvd-ram|1|TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RAM
CASES
# Refused before the erase, too.
"$vdrive" insert 0 dvd-rw-ro >/dev/null
run burn src/one.txt
before=$("$vdrive" show 0)
run burn --test --erase-first src
[ "$rc" = 1 ] && [[ "$err" == *"NOT POSSIBLE ON DVD-RW"* ]] || fail "test write and erase: $rc $err"
[ "$("$vdrive" show 0)" = "$before" ] || fail "the DVD-RW was erased for a refused test write"

# --finalize closes a CD only, and says so for a DVD.
"$vdrive" insert 0 dvd+r >/dev/null
run burn --finalize src/one.txt
[ "$rc" = 0 ] && [[ "$err" == *"warning: --finalize closes a CD; a DVD+R stays open"* ]] ||
  fail "burn --finalize on DVD+R: $rc $err"

# A drive answering BUSY for a while is waited for.
"$vdrive" insert 0 cd-r >/dev/null
"$vdrive" fault 0 busy 50 >/dev/null
run burn src/one.txt
[ "$rc" = 0 ] || fail "burn on a busy drive: $rc $err"

# A closed disc takes no further session.
"$vdrive" insert 0 cd-r >/dev/null
run burn --finalize src/one.txt
[ "$rc" = 0 ] || fail "burn --finalize: $rc $err"
run continue src/three.txt
[ "$rc" = 1 ] && [[ "$err" == *"closed"* ]] || fail "continue on a closed disc: $rc $err"

# Erasing a rewritable disc, on its own and before a recording.
"$vdrive" insert 0 cd-rw >/dev/null
run erase
[ "$rc" = 0 ] || fail "erase: $rc $err"
run burn --erase-first src/dir
[ "$rc" = 0 ] || fail "burn --erase-first: $rc $err"

# An image file from sector 0 of a DVD+RW, unformatted and then erased; an empty image is
# refused and a missing one is the engine's message.
xorriso -as mkisofs -quiet -J -o image.iso src 2>/dev/null
"$vdrive" insert 0 dvd+rw >/dev/null
for erase in no yes; do
  if [ "$erase" = yes ]; then
    run erase
    [ "$rc" = 0 ] || fail "erase of DVD+RW: $rc $err"
  fi
  run burn-image image.iso
  [ "$rc" = 0 ] || fail "burn-image (erased first: $erase): $rc $err"
  "$vdrive" export 0 disc.iso >/dev/null
  cmp -n "$(stat -c %s image.iso)" disc.iso image.iso || fail "the disc does not start with the image"
done
: >empty.iso
"$vdrive" insert 0 cd-r >/dev/null
run burn-image empty.iso
[ "$rc" = 1 ] && [[ "$err" == *"the image is empty"* ]] || fail "empty image: $rc $err"
"$vdrive" insert 0 dvd+rw >/dev/null
run burn-image none.iso
[ "$rc" = 1 ] && [[ "$err" == *"CAN'T OPEN FILE \"none.iso\" OR FILE IS IN USES BY OTHER SOFTWARE"* ]] ||
  fail "missing image: $rc $err"

# A write error ends with the drive's text.
"$vdrive" insert 0 dvd+r >/dev/null
"$vdrive" fault 0 medium-error 40 >/dev/null
run burn src
[ "$rc" = 1 ] && [[ "$err" == *"WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]"* ]] &&
  [[ "$err" != *"closing the session"* ]] || fail "write error: $rc $err"
echo "burn_cli: ok"
