#!/usr/bin/env bash
# Image-writing speed of orvenna-cli against genisoimage -J, xorriso -as mkisofs -J and the copy
# limit (every file read once and written once into one file), on four generated trees, plus the
# peak memory of a 4 GiB image with a 32 MB cache, plus the large tree on each file system
# (the work folder's, and loop-mounted btrfs and XFS where mkfs.btrfs / mkfs.xfs exist and this
# runs as root), timed by hyperfine against cat (which lets the kernel copy, as orvenna-cli's
# image does for large files) and a copy through user space (cat into a pipe into cat).
#
#   bench/image_bench.sh [--runs N] [--work DIR] [--trees "large small flat dirs"] [--no-memory]
#                        [--no-fs]
#
# The trees are generated once under DIR (default: a folder in $TMPDIR) and kept for later runs.
# Each run times every tool once, in turn, so that the tools see the same machine state; the
# report gives the median per tool and its ratio to the copy limit.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
work="${TMPDIR:-/tmp}/orvenna-image-bench"
trees="large small flat dirs"
memory=1
filesystems=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    --no-memory) memory=0; shift ;;
    --no-fs) filesystems=0; shift ;;
    *) echo "usage: $0 [--runs N] [--work DIR] [--trees \"large small flat dirs\"] [--no-memory] [--no-fs]" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs takes a whole number from 1" >&2; exit 2; }
cli="$PWD/build/release/bin/orvenna-cli"
[ -x "$cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
mkdir -p "$work"

generate() {
  local name=$1 dir="$work/$1"
  [ -e "$dir/.done" ] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "generating $name ..." >&2
  python3 - "$name" "$dir" <<'PY'
import os, random, sys
name, root = sys.argv[1], sys.argv[2]
rng = random.Random(1)
def put(path, size):
    with open(path, "wb") as f:
        f.write(rng.randbytes(size))
if name == "large":
    for i in range(4):
        with open(os.path.join(root, f"big{i}.bin"), "wb") as f:
            for _ in range(256):
                f.write(rng.randbytes(1 << 20))
elif name == "small":
    for d in range(400):
        sub = os.path.join(root, f"folder{d:03d}")
        os.mkdir(sub)
        for i in range(50):
            put(os.path.join(sub, f"file{i:02d}.dat"), rng.randint(1, 64) * 1024)
elif name == "flat":
    for i in range(65000):
        put(os.path.join(root, f"f{i:05d}.txt"), 1024)
elif name == "dirs":
    for a in range(80):
        for b in range(100):
            sub = os.path.join(root, f"group{a:02d}", f"folder{b:02d}")
            os.makedirs(sub)
            for i in range(2):
                put(os.path.join(sub, f"file{i}.dat"), 1024)
PY
  touch "$dir/.done"
}

# Seconds taken by one command, its output discarded.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

copy_limit() { find "$1" -type f -print0 | xargs -0 cat >"$2"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

out="$work/out.iso"
tools=(copy genisoimage xorriso orvenna)
printf '%-6s %-12s %9s %7s\n' tree tool median_s x_copy
for tree in $trees; do
  generate "$tree"
  src="$work/$tree"
  find "$src" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache
  declare -A times=()
  for ((r = 0; r < runs; r++)); do
    for tool in "${tools[@]}"; do
      rm -f "$out"
      case $tool in
        copy) t=$(seconds copy_limit "$src" "$out") ;;
        genisoimage) t=$(seconds genisoimage -quiet -J -o "$out" "$src") ;;
        xorriso) t=$(seconds xorriso -as mkisofs -quiet -J -o "$out" "$src") ;;
        orvenna) t=$(seconds "$cli" image -o "$out" "$src") ;;
      esac
      times[$tool]+="$t "
    done
  done
  base=$(echo "${times[copy]}" | tr ' ' '\n' | grep . | median)
  for tool in "${tools[@]}"; do
    m=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
    printf '%-6s %-12s %9.3f %7.2f\n' "$tree" "$tool" "$m" "$(awk -v m="$m" -v b="$base" 'BEGIN { print m / b }')"
  done
  unset times
done
rm -f "$out"

if [ "$memory" = 1 ]; then
  generate large
  mem="$work/mem4g"
  if [ ! -d "$mem" ]; then
    mkdir -p "$mem"
    for i in $(seq 0 15); do ln "$work/large/big$((i % 4)).bin" "$mem/part$i.bin"; done
  fi
  rss=$(/usr/bin/time -v "$cli" image --cache-mb 32 -o "$out" "$mem" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
  echo "peak memory, 4 GiB image, 32 MB cache: $((rss / 1024)) MB"
  rm -f "$out"
fi

# The large tree and the image on one file system, by hyperfine: median seconds and the ratio
# to cat and to the copy through user space.
fs_bench() {
  local label=$1 dir=$2 json
  json=$(mktemp)
  hyperfine --style none --runs "$runs" --prepare "rm -f $dir/out.iso; sync" --export-json "$json" \
    -n cat "find $dir/large -type f -print0 | sort -z | xargs -0 cat >$dir/out.iso" \
    -n user-copy "find $dir/large -type f -print0 | sort -z | xargs -0 cat | cat >$dir/out.iso" \
    -n xorriso "xorriso -as mkisofs -quiet -J -o $dir/out.iso $dir/large" \
    -n orvenna "$cli image -o $dir/out.iso $dir/large" >/dev/null
  python3 - "$label" "$json" <<'PY'
import json, sys
label, results = sys.argv[1], json.load(open(sys.argv[2]))["results"]
median = {r["command"]: r["median"] for r in results}
for tool, m in median.items():
    print(f"{label:<6} {tool:<10} {m:9.3f} {m / median['cat']:6.2f} {m / median['user-copy']:6.2f}")
PY
  rm -f "$json" "$dir/out.iso"
}

if [ "$filesystems" = 1 ]; then
  generate large
  echo
  printf '%-6s %-10s %9s %6s %6s\n' fs tool median_s x_cat x_user
  fs_bench "$(stat -f -c %T "$work")" "$work"
  for fs in btrfs xfs; do
    command -v "mkfs.$fs" >/dev/null && [ "$(id -u)" = 0 ] || continue
    img="$work/$fs.img" mnt="$work/mnt-$fs"
    truncate -s 4G "$img"
    mkdir -p "$mnt"
    "mkfs.$fs" -q -f "$img" >/dev/null 2>&1 && mount -o loop "$img" "$mnt" || {
      echo "$fs: cannot make or mount a loop file system, left out" >&2
      rm -f "$img"
      continue
    }
    cp -r "$work/large" "$mnt/large"
    fs_bench "$fs" "$mnt"
    umount "$mnt"
    rm -rf "$img" "$mnt"
  done
fi
