#!/usr/bin/env bash
# Verification speed of orvenna-cli on the emulated writer (time scale 0) against cat reading the
# disc exported as an image: the disc holds an image of one SIZE MiB file, which `verify`
# compares with the image file (as `burn-image --verify` does after the recording).
#
#   bench/verify_bench.sh [--runs N] [--work DIR] [--mib SIZE]
#
# The image is made with xorriso once under DIR and recorded to a DVD+R in emulated drive 0 of
# a state folder there. hyperfine times the commands with a warm page cache and prints the
# verification's rate as a share of cat's (medians). Both count their process's start; the
# verification reads the image file as well as the disc, so cat reading both is timed too, and
# cat reading the disc itself through the same emulated drive (`orvenna-vdrive exec`, as
# `cat /dev/sr0` reads a real one).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=10
work="${TMPDIR:-/tmp}/orvenna-verify-bench"
mib=1024
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--work DIR] [--mib SIZE]" >&2; exit 2 ;;
  esac
done
bin="$PWD/build/release/bin"
[ -x "$bin/orvenna-cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
mkdir -p "$work/src"
export ORVENNA_VDRIVE_STATE="$work/state"

if [ ! -e "$work/disc.iso" ] || [ "$(stat -c %s "$work/src/big.bin" 2>/dev/null)" != $((mib << 20)) ]; then
  echo "generating an image of $mib MiB ..." >&2
  head -c $((mib << 20)) /dev/urandom >"$work/src/big.bin"
  xorriso -as mkisofs -quiet -J -o "$work/disc.iso" "$work/src" 2>/dev/null
fi
"$bin/orvenna-vdrive" timescale 0 0 >/dev/null
"$bin/orvenna-vdrive" insert 0 dvd+r >/dev/null
"$bin/orvenna-cli" burn-image "$work/disc.iso" 2>/dev/null
"$bin/orvenna-vdrive" export 0 "$work/exported.img" >/dev/null
cat "$work/exported.img" "$work/disc.iso" "$work/state/drive0.img" >/dev/null  # warm the cache

hyperfine --warmup 2 --runs "$runs" --export-json "$work/result.json" \
  -n cat "cat '$work/exported.img' > /dev/null" \
  -n orvenna-cli "'$bin/orvenna-cli' verify '$work/disc.iso'" \
  -n "cat both" "cat '$work/exported.img' '$work/disc.iso' > /dev/null" \
  -n "cat drive" "'$bin/orvenna-vdrive' exec 0 -- cat /dev/sr0 > /dev/null"
python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"orvenna-cli verify reads at {r['cat'] / r['orvenna-cli']:.2f}x the rate of cat")
print(f"... and at {r['cat both'] / r['orvenna-cli']:.2f}x the rate of cat reading disc and image")
print(f"... and at {r['cat drive'] / r['orvenna-cli']:.2f}x the rate of cat reading the disc in the drive")
PY
