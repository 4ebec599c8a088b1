#!/usr/bin/env bash
# Long names sharing their first 20 characters against unique ones: orvenna-cli image beside
# genisoimage -J and xorriso -as mkisofs -J, on 20,000 empty files in one folder. The ratio
# shared/unique per tool shows whether its 8.3 and ISO name making stays linear.
#
#   bench/names_bench.sh [--runs N] [--count N] [--work DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
count=20000
work="${TMPDIR:-/tmp}/orvenna-names-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--count N] [--work DIR]" >&2; exit 2 ;;
  esac
done
cli="$PWD/build/release/bin/orvenna-cli"
[ -x "$cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }

for kind in shared unique; do
  dir="$work/$kind-$count"
  [ -e "$dir/.done" ] && continue
  rm -rf "$dir" && mkdir -p "$dir/top"
  python3 - "$kind" "$dir/top" "$count" <<'PY'
import os, sys
kind, root, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(count):
    if kind == "shared":
        name = f"Holiday pictures of {i} summer.jpeg"
    else:
        h = (i * 2654435761) % (26 ** 6)
        stem = "".join(chr(97 + (h // 26 ** k) % 26) for k in range(6))
        name = f"{stem} holiday picture {i}.jpeg"
    open(os.path.join(root, name), "wb").close()
PY
  touch "$dir/.done"
done

out="$work/out.iso"
for kind in shared unique; do
  src="$work/$kind-$count/top"
  hyperfine --runs "$runs" --style basic --export-markdown "$work/$kind.md" \
    -n "orvenna $kind" "$cli image -o $out $src 2>/dev/null" \
    -n "genisoimage $kind" "genisoimage -quiet -J -joliet-long -o $out $src" \
    -n "xorriso $kind" "xorriso -as mkisofs -quiet -J -joliet-long -o $out $src 2>/dev/null"
done
cat "$work/shared.md" "$work/unique.md"
rm -f "$out"
