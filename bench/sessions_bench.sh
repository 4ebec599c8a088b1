#!/usr/bin/env bash
# The wizard's sessions page against orvenna-cli on the emulated writer (time scale 0):
#   1. listing a session of 20,000 files in 400 folders: the page's listing time against the
#      whole run of `orvenna-cli sessions`, and the longest pause of the page's event loop;
#   2. extracting a 1 GiB file: the page's rate against `orvenna-cli extract`, and the longest
#      pause of the event loop while it copies.
#
#   bench/sessions_bench.sh [--runs N] [--work DIR] [--mib SIZE]
#
# The two discs are made with xorriso once under DIR and pressed into every emulated drive of a
# state folder there (the wizard works on the drive it selects).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
work="${TMPDIR:-/tmp}/orvenna-sessions-bench"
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
for tool in orvenna-cli orvenna-vdrive sessions_wizard; do
  [ -x "$bin/$tool" ] || { echo "build first: bash scripts/build.sh ($tool missing)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
export ORVENNA_VDRIVE_STATE="$work/state" QT_QPA_PLATFORM=offscreen
mkdir -p "$work"

if [ ! -e "$work/small.iso" ]; then
  echo "generating 20,000 files in 400 folders ..." >&2
  python3 - "$work/small" <<'PY'
import os, random, sys
random.seed(1)
for d in range(400):
    folder = os.path.join(sys.argv[1], f"dir{d:03d}")
    os.makedirs(folder, exist_ok=True)
    for f in range(50):
        with open(os.path.join(folder, f"file{f:02d}.dat"), "wb") as out:
            out.write(os.urandom(random.randint(1, 4) * 1024))
PY
  xorriso -as mkisofs -quiet -J -o "$work/small.iso" "$work/small" 2>/dev/null
fi
if [ "$(stat -c %s "$work/big/big.bin" 2>/dev/null)" != $((mib << 20)) ]; then
  echo "generating a volume of $mib MiB ..." >&2
  mkdir -p "$work/big"
  head -c $((mib << 20)) /dev/urandom >"$work/big/big.bin"
  xorriso -as mkisofs -quiet -J -o "$work/big.iso" "$work/big" 2>/dev/null
fi

press() {
  local drives
  drives=$("$bin/orvenna-vdrive" list | wc -l)
  for ((d = 0; d < drives; d++)); do
    "$bin/orvenna-vdrive" timescale "$d" 0 >/dev/null
    "$bin/orvenna-vdrive" insert "$d" --pressed "$1" >/dev/null
  done
  "$bin/orvenna-cli" disc >/dev/null 2>&1 || true  # takes the new disc's unit attention
}

# The median of the values after "name " in the runs' outputs.
median() {
  grep "^$1 " | awk '{print $2}' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}

echo "== listing 20,000 files in 400 folders" >&2
press "$work/small.iso"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/list.json" \
  -n orvenna-cli "'$bin/orvenna-cli' sessions > /dev/null" >&2
out=""
for ((i = 0; i < runs; i++)); do out+=$("$bin/sessions_wizard" list 2>/dev/null)$'\n'; done
list_ms=$(median list_ms <<<"$out")
list_gap=$(printf '%s' "$out" | grep '^list_gap_ms ' | awk '{print $2}' | sort -n | tail -1)
cli_ms=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"]*1000)' "$work/list.json")

echo "== extracting a file of $mib MiB" >&2
press "$work/big.iso"
dest="$work/out"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/extract.json" \
  --prepare "rm -rf '$dest'; mkdir -p '$dest'; sync" \
  -n orvenna-cli "'$bin/orvenna-cli' extract 1 big.bin '$dest' > /dev/null" >&2
out=""
for ((i = 0; i < runs; i++)); do
  rm -rf "$dest" && mkdir -p "$dest" && sync
  out+=$("$bin/sessions_wizard" extract big.bin "$dest" 2>/dev/null)$'\n'
done
rm -rf "$dest"
extract_ms=$(median extract_ms <<<"$out")
extract_gap=$(printf '%s' "$out" | grep '^extract_gap_ms ' | awk '{print $2}' | sort -n | tail -1)
cli_extract_ms=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"]*1000)' "$work/extract.json")

python3 - "$list_ms" "$cli_ms" "$list_gap" "$extract_ms" "$cli_extract_ms" "$extract_gap" "$mib" <<'PY'
import sys
list_ms, cli_ms, list_gap, ext_ms, cli_ext_ms, ext_gap, mib = map(float, sys.argv[1:])
print(f"listing: wizard {list_ms:.0f} ms, orvenna-cli sessions {cli_ms:.0f} ms: "
      f"{list_ms / cli_ms:.2f}x the CLI's time; longest event-loop pause {list_gap:.0f} ms")
print(f"extraction of {mib:.0f} MiB: wizard {mib / ext_ms * 1000:.0f} MiB/s, orvenna-cli "
      f"{mib / cli_ext_ms * 1000:.0f} MiB/s: {cli_ext_ms / ext_ms:.2f}x the CLI's rate; "
      f"longest event-loop pause {ext_gap:.0f} ms")
PY
