#!/usr/bin/env bash
# Files of 4 GiB and more, from sparse sources of 4 GiB + 1 byte and 9 GiB: orvenna-cli's image
# shows one file of the right size and bytes in every outside reader; images of ours and of
# xorriso import and extract whole; a 4 GiB + 1 file recorded on an emulated DVD+R reads back
# through the import and through xorriso. Every file is compared by a streamed checksum.
# Usage: big_files_test.sh PATH/TO/orvenna-cli [--sanitized]   (orvenna-vdrive lies next to it)
# --sanitized (the sanitizer builds) leaves out the 9 GiB file, which only repeats the 4 GiB
# one at three times the time, and xorriso on the emulated drive, whose preload library cannot
# run under a sanitizer runtime.
# Exits 77 (skipped) when the scratch folder's file system has less than 10 GiB free.
source "$(dirname "$0")/scratch.sh"
vdrive="$(dirname "$cli")/orvenna-vdrive"
export ORVENNA_VDRIVE_STATE="$work/state"
sizes=($(((4 << 30) + 1)) $((9 << 30)))
sanitized=0
[ "${2:-}" = --sanitized ] && sanitized=1 && sizes=("${sizes[0]}")

# The recording on the emulated disc and its extraction hold 4 GiB each at the same time.
free=$(df --output=avail -B1 "$work" | tail -1)
if [ "$free" -lt $((10 << 30)) ]; then
  echo "SKIP: $work has $((free >> 20)) MiB free, the big-file test needs 10 GiB"
  exit 77
fi
"$vdrive" timescale 0 0 >/dev/null

section=$((0xFFFFF800))
# A sparse file of $2 bytes, marked at its start, on both sides of every section and 4 GiB
# boundary, and at its end; the rest is holes.
make_source() {
  local path=$1 size=$2 k off
  truncate -s "$size" "$path"
  local offsets=(0 $((size - 16)))
  for ((k = 1; k * section < size; ++k)); do
    offsets+=($((k * section - 16)) $((k * section)) $(((k << 32) - 16)) $((k << 32)))
  done
  for off in "${offsets[@]}"; do
    [ "$off" -le $((size - 16)) ] || continue
    printf '%016x' "$off" | dd of="$path" bs=1 seek="$off" conv=notrunc status=none
  done
}
sum() { cksum | cut -d' ' -f1,2; }

# Each reader lists the file once with its size, and streams its bytes to sum.
check_readers() {
  local iso=$1 size=$2 want=$3 got
  got=$(xorriso -indev "$iso" -find / -type f -exec lsdl -- 2>/dev/null | awk '{ print $5, $NF }')
  [ "$got" = "$size '/big.bin'" ] || fail "xorriso lists: $got"
  got=$(xorriso -osirrox on -indev "$iso" -concat overwrite /dev/fd/3 /big.bin 3>&1 >/dev/null 2>&1 | sum)
  [ "$got" = "$want" ] || fail "xorriso reads other bytes: $got, not $want"
  got=$(7z l -slt "$iso" | awk '/^Path = / { p = substr($0, 8) } /^Size = / && p != "" { print p, $3 }' |
    grep -v "^$iso ")
  [ "$got" = "big.bin $size" ] || fail "7z lists: $got"
  got=$(7z x -so "$iso" big.bin 2>/dev/null | sum)
  [ "$got" = "$want" ] || fail "7z reads other bytes: $got, not $want"
  got=$(bsdtar -tvf "$iso" | awk '/^-/ { print $5, $NF }')
  [ "$got" = "$size big.bin" ] || fail "bsdtar lists: $got"
  got=$(bsdtar -xOf "$iso" big.bin | sum)
  [ "$got" = "$want" ] || fail "bsdtar reads other bytes: $got, not $want"
  # isoinfo lists the records themselves: one a section, their sizes adding up.
  got=$(isoinfo -l -J -i "$iso" | awk '/ big.bin/ { n++; s += $5 } END { printf "%d %.0f\n", n, s }')
  [ "$got" = "$(((size + section - 1) / section)) $size" ] || fail "isoinfo lists: $got"
  # pycdlib walks one file and follows its sections when it reads it (to standard output when
  # asked for the bytes). It links only two records of a file (the third replaces the second,
  # in xorriso's images too), so it reads files of two sections only.
  [ "$size" -le $((2 * section)) ] || return 0
  pycdlib_big() {
    /usr/bin/python3 -c '
import pycdlib, sys
iso = pycdlib.PyCdlib(); iso.open(sys.argv[1])
for path, dirs, files in iso.walk(joliet_path="/"):
    for f in files:
        name = path.rstrip("/") + "/" + f
        if len(sys.argv) > 2:
            iso.get_file_from_iso_fp(sys.stdout.buffer, joliet_path=name)
            continue
        r, size = iso.get_record(joliet_path=name), 0
        while r: size, r = size + r.get_data_length(), r.data_continuation
        print(name.removesuffix(";1"), size)
' "$@"
  }
  got=$(pycdlib_big "$iso")
  [ "$got" = "/big.bin $size" ] || fail "pycdlib lists: $got"
  got=$(pycdlib_big "$iso" bytes | sum)
  [ "$got" = "$want" ] || fail "pycdlib reads other bytes: $got, not $want"
}

# The engine's import of the disc in drive 0 shows the file once in each of its sessions (1
# unless given) with its size, and its extraction from the last of them has the source's bytes.
check_extract() {
  local size=$1 want=$2 what=$3 sessions=${4:-1} got
  got=$("$cli" sessions 2>&1 | grep "big.bin" | grep -c -w "$size") || true
  [ "$got" = "$sessions" ] || fail "$what: sessions lists big.bin of $size bytes $got times"
  "$cli" extract "$sessions" big.bin out >/dev/null 2>err || fail "$what: extract: $(cat err)"
  got=$(sum <out/big.bin)
  rm -rf out
  [ "$got" = "$want" ] || fail "$what: extracted other bytes: $got, not $want"
}

for size in "${sizes[@]}"; do
  make_source big.bin "$size"
  want=$(sum <big.bin)
  "$cli" image -o ours.iso big.bin 2>err >/dev/null || fail "image of $size: $(cat err)"
  check_readers ours.iso "$size" "$want"
  if [ "$size" -lt $((5 << 30)) ]; then
    "$vdrive" insert 0 --pressed ours.iso >/dev/null
    check_extract "$size" "$want" "our image, pressed"
    xorriso -as mkisofs -iso-level 3 -J -quiet -o peer.iso big.bin 2>/dev/null
    fallocate --dig-holes peer.iso
    rm -f ours.iso
    "$vdrive" insert 0 --pressed peer.iso >/dev/null
    rm -f peer.iso
    check_extract "$size" "$want" "xorriso's image, pressed"
    "$vdrive" insert 0 dvd+r >/dev/null
    "$cli" burn big.bin >/dev/null 2>err || fail "burn on a DVD+R: $(cat err)"
    check_extract "$size" "$want" "recorded DVD+R"
    # A further session takes the file in from the first: its records point at the same data.
    echo more >more.txt
    "$cli" continue more.txt >/dev/null 2>err || fail "continue on the DVD+R: $(cat err)"
    check_extract "$size" "$want" "continued DVD+R" 2
    if [ "$sanitized" = 0 ]; then
      got=$("$vdrive" exec 0 -- xorriso -osirrox on -indev /dev/sr0 -concat overwrite /dev/fd/3 \
        /big.bin 3>&1 >/dev/null 2>&1 | sum)
      [ "$got" = "$want" ] || fail "xorriso reads other bytes from the DVD+R: $got"
    fi
    "$vdrive" eject 0 >/dev/null
    rm -rf "$ORVENNA_VDRIVE_STATE"  # the recorded disc: 4 GiB
  fi
  rm -f ours.iso big.bin
done
echo "ok: ${#sizes[@]} size(s)"
