#!/usr/bin/env bash
# orvenna-cli --verify on burn, continue and burn-image, and verify, on the emulated writer: a
# clean disc is verified; a sector the medium changed or cannot read names the file and sector
# and ends with exit status 1.
# Usage: verify_cli_test.sh PATH/TO/orvenna-cli (orvenna-vdrive lies next to it)
source "$(dirname "$0")/scratch.sh"
vdrive="$(dirname "$cli")/orvenna-vdrive"
export ORVENNA_VDRIVE_STATE="$work/state"
"$vdrive" timescale 0 0 >/dev/null
mkdir -p src/dir
echo first >src/one.txt
head -c 300000 /dev/urandom >src/dir/two.bin
echo third >src/three.txt
xorriso -as mkisofs -quiet -J -o image.iso src 2>/dev/null

run() {
  set +e
  err=$("$cli" "$@" 2>&1 >/dev/null)
  rc=$?
  set -e
}

# --verify reads back what was written: a test write has nothing to read.
run burn --verify --test src
[ "$rc" = 2 ] && [[ "$err" == *"--test writes none"* ]] || fail "--verify --test: $rc $err"

# A new disc: one.txt at sector 150, dir/two.bin from 151 to 297; the image from sector 0.
# MEDIUM|FAULT|COMMAND|STATUS|TEXT
while IFS='|' read -r medium fault args want text; do
  "$vdrive" insert 0 "$medium" >/dev/null
  # shellcheck disable=SC2086
  [ "$fault" = - ] || "$vdrive" fault 0 $fault >/dev/null
  # shellcheck disable=SC2086
  run $args
  "$vdrive" fault 0 clear >/dev/null
  [ "$rc" = "$want" ] && [[ "$err" == *"$text"* ]] || fail "$medium, $fault, $args: $rc $err"
done <<'CASES'
cd-r|-|burn --verify src/one.txt src/dir|0|verified
dvd+rw|-|burn --verify src/one.txt src/dir|0|verified
dvd-r|corrupt-sector 200|burn --verify src/one.txt src/dir|1|verify failed: FILE "dir/two.bin" DIFFERS FROM THE DISC AT SECTOR 200
dvd+rw|corrupt-sector 150|burn --verify src/one.txt src/dir|1|verify failed: FILE "one.txt" DIFFERS FROM THE DISC AT SECTOR 150
cd-r|read-error 297|burn --verify src/one.txt src/dir|1|verify failed: CAN'T READ SECTOR 297 OF FILE "dir/two.bin": MEDIUM ERROR (UNRECOVERED READ ERROR)
dvd+r|-|burn-image --verify image.iso|0|verified
dvd+r|corrupt-sector 20|burn-image --verify image.iso|1|verify failed: FILE "image.iso" DIFFERS FROM THE DISC AT SECTOR 20
cd-r|read-error 16|burn-image --verify image.iso|1|verify failed: CAN'T READ SECTOR 16 OF FILE "image.iso"
CASES

# A further session: where its file lands is found once, then that sector is changed.
"$vdrive" insert 0 dvd+rw >/dev/null
run burn src/one.txt src/dir
run continue --verify src/three.txt
[ "$rc" = 0 ] && [[ "$err" == *"verified"* ]] || fail "continue --verify: $rc $err"
sector=$("$cli" sessions 2>/dev/null | sed -n 's/.*three\.txt .* at sector \([0-9]*\).*/\1/p')
[ -n "$sector" ] || fail "three.txt not listed"
"$vdrive" insert 0 dvd+rw >/dev/null
run burn src/one.txt src/dir
"$vdrive" fault 0 corrupt-sector "$sector" >/dev/null
run continue --verify src/three.txt
"$vdrive" fault 0 clear >/dev/null
[ "$rc" = 1 ] && [[ "$err" == *"FILE \"three.txt\" DIFFERS FROM THE DISC AT SECTOR $sector"* ]] ||
  fail "continue --verify over a changed sector: $rc $err"

# verify compares any disc with an image; another image differs from sector 16 on.
"$vdrive" insert 0 dvd+r >/dev/null
run burn-image image.iso
run verify image.iso
[ "$rc" = 0 ] && [[ "$err" == *"verified"* ]] || fail "verify: $rc $err"
xorriso -as mkisofs -quiet -J -o other.iso src/dir 2>/dev/null
run verify other.iso
[ "$rc" = 1 ] && [[ "$err" == *"DIFFERS FROM THE DISC AT SECTOR 16"* ]] || fail "verify other: $rc $err"
run verify src
[ "$rc" = 1 ] && [[ "$err" == *"is not a regular file"* ]] || fail "verify of a folder: $rc $err"
echo "verify_cli: ok"
