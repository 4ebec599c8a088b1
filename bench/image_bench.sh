#!/usr/bin/env bash
# Image-writing speed of orvenna-cli against genisoimage -J, xorriso -as mkisofs -J and the copy
# limit (every file read once and written once into one file), on four generated trees, plus the
# peak memory of a 4 GiB image with a 32 MB cache, plus the large tree on each file system
# (the work folder's, and loop-mounted btrfs and XFS where mkfs.btrfs / mkfs.xfs exist and this
# runs as root), against cat (which lets the kernel copy, as orvenna-cli's image does for large
# files) and a copy through user space (cat into a pipe into cat), with whether cat copies by
# copy_file_range there and whether the copies share the sources' blocks.
#
#   bench/image_bench.sh [--runs N] [--work DIR] [--trees "large small flat dirs"] [--no-memory]
#                        [--no-fs]
#
# The trees are generated once under DIR (default: a folder in $TMPDIR) and kept for later runs.
# Each run times every tool once, in turn, so that the tools see the same machine state, with no
# output file and nothing left to write back before it; the report gives the median per tool
# and its ratio to the copy limit. On a shared machine pin it: taskset -c 4-7 bench/image_bench.sh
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
user_copy() { find "$1" -type f -print0 | xargs -0 cat | cat >"$2"; }

# Before each timed run: no output file, and the last run's data written back, so that no run
# pays for another's writeback.
fresh() { rm -f "$1" && sync; }

# The loop-mounted file system of the file-system section, also when the bench is interrupted.
loop_img="" loop_mnt=""
unmount_loop() {
  if [ -n "$loop_mnt" ]; then
    mountpoint -q "$loop_mnt" && umount "$loop_mnt"
    rm -rf "$loop_mnt"
  fi
  [ -n "$loop_img" ] && rm -f "$loop_img"
  loop_img="" loop_mnt=""
}
trap unmount_loop EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds of one tool writing the tree $2 into the image or copy $3 ("copy" and "cat" are one).
time_tool() {
  case $1 in
    copy | cat) seconds copy_limit "$2" "$3" ;;
    user-copy) seconds user_copy "$2" "$3" ;;
    genisoimage) seconds genisoimage -quiet -J -o "$3" "$2" ;;
    xorriso) seconds xorriso -as mkisofs -quiet -J -o "$3" "$2" ;;
    orvenna) seconds "$cli" image -o "$3" "$2" ;;
  esac
}

# $runs rounds of the tools named after the tree $1 and the output $2, each round every tool
# once in turn; the seconds go to the caller's array times[tool].
rounds() {
  local src=$1 out=$2 r tool
  shift 2
  for ((r = 0; r < runs; r++)); do
    for tool in "$@"; do
      fresh "$out"
      times[$tool]+="$(time_tool "$tool" "$src" "$out") "
    done
  done
}
median_of() { echo "${times[$1]}" | tr ' ' '\n' | grep . | median; }

out="$work/out.iso"
tools=(copy genisoimage xorriso orvenna)
echo "load $(load) at the start"
printf '%-6s %-12s %9s %7s\n' tree tool median_s x_copy
for tree in $trees; do
  generate "$tree"
  src="$work/$tree"
  find "$src" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache
  declare -A times=()
  rounds "$src" "$out" "${tools[@]}"
  base=$(median_of copy)
  for tool in "${tools[@]}"; do
    m=$(median_of "$tool")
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

# The large tree and the image on one file system, in the same interleaved rounds: the median
# seconds and the ratio to cat and to the copy through user space; then whether cat copies by
# copy_file_range there and whether its copy and orvenna-cli's image share the sources' blocks.
shares_blocks() {
  local extents
  extents=$(filefrag -v "$1" 2>/dev/null) || true
  [[ $extents == *shared* ]] && echo yes || echo no
}


fs_bench() {
  local label=$1 dir=$2 tool base_cat base_user m kernel
  local img="$dir/out.iso" src="$dir/large"
  declare -A times=()
  local load_start
  load_start=$(load)
  rounds "$src" "$img" cat user-copy xorriso orvenna
  base_cat=$(median_of cat)
  base_user=$(median_of user-copy)
  for tool in cat user-copy xorriso orvenna; do
    m=$(median_of "$tool")
    printf '%-6s %-10s %9.3f %6.2f %6.2f\n' "$label" "$tool" "$m" \
      "$(awk -v m="$m" -v b="$base_cat" 'BEGIN { print m / b }')" \
      "$(awk -v m="$m" -v b="$base_user" 'BEGIN { print m / b }')"
  done
  kernel=unknown
  if command -v strace >/dev/null; then
    fresh "$img"
    strace -f -qq -e trace=copy_file_range -o "$dir/cat.strace" \
      bash -c 'find "$1" -type f -print0 | xargs -0 cat >"$2"' - "$src" "$img"
    grep -q '= [1-9]' "$dir/cat.strace" && kernel=yes || kernel=no
    rm -f "$dir/cat.strace"
  else
    copy_limit "$src" "$img"
  fi
  local cat_shares orvenna_shares
  cat_shares=$(shares_blocks "$img")
  fresh "$img"
  "$cli" image -o "$img" "$src" >/dev/null 2>&1
  orvenna_shares=$(shares_blocks "$img")
  rm -f "$img"
  echo "$label: load $load_start at the start, $(load) at the end"
  echo "$label: cat copies by copy_file_range: $kernel; blocks shared with the sources: cat $cat_shares, orvenna $orvenna_shares"
  if [ "$cat_shares" = yes ]; then
    echo "$label: cat lets the kernel share the blocks here as orvenna-cli does, so both only write metadata;"
    echo "$label: x_user, against a copy of the data through user space, is what sharing saves"
  fi
}

if [ "$filesystems" = 1 ]; then
  generate large
  echo
  printf '%-6s %-10s %9s %6s %6s\n' fs tool median_s x_cat x_user
  fs_bench "$(findmnt -n -o FSTYPE -T "$work")" "$work"
  for fs in btrfs xfs; do
    command -v "mkfs.$fs" >/dev/null && [ "$(id -u)" = 0 ] || continue
    loop_img="$work/$fs.img" loop_mnt="$work/mnt-$fs"
    truncate -s 4G "$loop_img"
    mkdir -p "$loop_mnt"
    if ! "mkfs.$fs" -q -f "$loop_img" >/dev/null 2>&1 || ! mount -o loop "$loop_img" "$loop_mnt"; then
      echo "$fs: cannot make or mount a loop file system, left out" >&2
      unmount_loop
      continue
    fi
    cp -r "$work/large" "$loop_mnt/large"
    fs_bench "$fs" "$loop_mnt"
    unmount_loop
  done
fi
