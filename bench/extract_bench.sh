#!/usr/bin/env bash
# Extraction speed of orvenna-cli from the emulated writer (time scale 0) against cat copying the
# same bytes of the disc exported as an image, both into a file in the same folder.
#
#   bench/extract_bench.sh [--runs N] [--work DIR] [--mib SIZE]
#
# A volume holding one SIZE MiB file (default 1024) is made with xorriso once under DIR and put
# into emulated drive 0 of a state folder there as a pressed disc. hyperfine times both commands
# with a warm page cache and prints their means and the ratio of the speeds.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
work="${TMPDIR:-/tmp}/orvenna-extract-bench"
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
  echo "generating a volume of $mib MiB ..." >&2
  head -c $((mib << 20)) /dev/urandom >"$work/src/big.bin"
  xorriso -as mkisofs -quiet -J -o "$work/disc.iso" "$work/src" 2>/dev/null
fi
"$bin/orvenna-vdrive" timescale 0 0 >/dev/null
"$bin/orvenna-vdrive" insert 0 --pressed "$work/disc.iso" >/dev/null
"$bin/orvenna-vdrive" export 0 "$work/exported.img" >/dev/null
cat "$work/exported.img" "$work/disc.iso" >/dev/null  # warm the page cache

out="$work/out"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/result.json" \
  --prepare "rm -rf '$out'; mkdir -p '$out'; sync" \
  -n cat "cat '$work/exported.img' > '$out/big.bin'" \
  -n orvenna-cli "'$bin/orvenna-cli' extract 1 big.bin '$out'"
python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"orvenna-cli extract runs at {r['cat'] / r['orvenna-cli'] * 100:.0f}% of the speed of cat")
PY
rm -rf "$out"
