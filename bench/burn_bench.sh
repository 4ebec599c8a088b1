#!/usr/bin/env bash
# How well orvenna-cli burn keeps the emulated DVD writer fed: a project of SIZE MiB (default
# 1024) recorded to a DVD+R at time scale 1 (the drive takes as long as a real one) and the
# given write speed (default: the drive's fastest). The progress line is sampled as it is drawn
# (every 200 ms); its buffer figure is the drive's answer to READ BUFFER CAPACITY, which the
# recording thread sends before every fifth block, as the wizard's drive buffer bar shows it.
# The report gives that fill from one second after the first data to the last block (minimum,
# median, the share at 80% or more, the lines where it was empty) and the rate.
# With --sample-ms MS a second process also asks the drive itself every MS milliseconds (READ
# BUFFER CAPACITY and the current write speed, through the emulated writer's library), which
# shows the fill between the recording thread's own readings and the drive's nominal time.
#
#   bench/burn_bench.sh [--size-mb N] [--speed KBps] [--sample-ms MS] [--work DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
size=1024
speed=""
sample_ms=""
work="${TMPDIR:-/tmp}/orvenna-burn-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mb) size=$2; shift 2 ;;
    --speed) speed=$2; shift 2 ;;
    --sample-ms) sample_ms=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "usage: $0 [--size-mb N] [--speed KBps] [--sample-ms MS] [--work DIR]" >&2; exit 2 ;;
  esac
done
[[ "$size" =~ ^[1-9][0-9]*$ ]] || { echo "--size-mb takes a whole number from 1" >&2; exit 2; }
[ -z "$sample_ms" ] || [[ "$sample_ms" =~ ^[1-9][0-9]*$ ]] ||
  { echo "--sample-ms takes a whole number from 1" >&2; exit 2; }
bin="$PWD/build/release/bin"
[ -x "$bin/orvenna-cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
mkdir -p "$work/src"
data="$work/src/data-$size.bin"
[ -e "$data" ] || head -c "$((size * 1048576))" /dev/urandom >"$data"

export ORVENNA_VDRIVE_STATE="$work/state"
rm -rf "$ORVENNA_VDRIVE_STATE"
"$bin/orvenna-vdrive" insert 0 dvd+r >/dev/null
"$bin/orvenna-vdrive" timescale 0 1 >/dev/null

args=(burn)
[ -n "$speed" ] && args+=(--speed "$speed")
args+=("$data")
log="$work/progress.log"
samples="$work/samples.log"
: >"$samples"
sampler=""
stop_sampler() { [ -z "$sampler" ] || { kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true; sampler=""; }; }
trap stop_sampler EXIT
if [ -n "$sample_ms" ]; then
  # Lines "time bufferBytes freeBytes writeSpeedKBps", one per period.
  python3 - "$bin/libwnaspi32.so" "$ORVENNA_VDRIVE_STATE" "$sample_ms" >"$samples" <<'PY' &
import ctypes, sys, time
lib = ctypes.CDLL(sys.argv[1])
u8, p8 = ctypes.c_uint8, ctypes.POINTER(ctypes.c_uint8)
lib.vdrive_set_state_dir.argtypes = [ctypes.c_char_p]
lib.vdrive_execute.argtypes = [ctypes.c_int, p8, ctypes.c_size_t, ctypes.c_int, p8,
                               ctypes.c_uint32, p8, ctypes.c_size_t, ctypes.POINTER(ctypes.c_uint32)]
lib.vdrive_set_state_dir(sys.argv[2].encode())
period = int(sys.argv[3]) / 1000
def ask(cdb, length):
    c, data, sense, moved = (u8 * len(cdb))(*cdb), (u8 * length)(), (u8 * 18)(), ctypes.c_uint32()
    status = lib.vdrive_execute(0, c, len(cdb), 1, data, length, sense, 18, ctypes.byref(moved))
    return bytes(data) if status == 0 else None
be = lambda b: int.from_bytes(b, "big")
while True:
    t = time.time()
    cap = ask([0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0], 12)
    page = ask([0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0], 64)
    if cap and page:
        print(f"{t:.3f} {be(cap[4:8])} {be(cap[8:12])} {be(page[36:38])}", flush=True)
    time.sleep(max(0, period - (time.time() - t)))
PY
  sampler=$!
fi
start=$EPOCHREALTIME
# A pseudo-terminal, so that the tool draws its progress line; each redraw gets a time stamp.
script -qfec "$(printf '%q ' "$bin/orvenna-cli" "${args[@]}")" /dev/null </dev/null |
  stdbuf -oL tr '\r' '\n' | while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done >"$log"
end=$EPOCHREALTIME
stop_sampler
grep -q "MB recorded" "$log" || { echo "the recording failed:" >&2; tail -3 "$log" >&2; exit 1; }

python3 - "$log" "$start" "$end" "$size" "$samples" <<'PY'
import re, statistics, sys
log, start, end, size = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
sampled = [tuple(map(float, l.split())) for l in open(sys.argv[5]) if len(l.split()) == 4]
samples, first, last, rate = [], None, None, None
for line in open(log, errors="replace"):
    m = re.match(r"(\S+)\s+(\d+)%\s+([\d.]+) of [\d.]+ MB\s+([\d.]+) MB/s\s+buffer\s+(\d+)%", line)
    if not m:
        continue
    t, percent, done, fill = float(m.group(1)), int(m.group(2)), float(m.group(3)), int(m.group(5))
    if done > 0 and first is None:
        first = t
    if percent == 100 and last is None:
        last, rate = t, float(m.group(4))
    samples.append((t, fill))
if first is None or last is None:
    sys.exit("no progress lines with the drive buffer")
window = [f for t, f in samples if first + 1 <= t <= last]
print(f"project {size} MiB: data written in {last - first:.1f} s ({rate:.1f} MB/s), "
      f"{end - start:.1f} s with preparing and closing")
if window:
    share = sum(f >= 80 for f in window) / len(window)
    print(f"drive buffer after the first second ({len(window)} progress lines): "
          f"min {min(window)}%, median {statistics.median(window):.0f}%, "
          f"at 80% or more {share:.1%}, empty {sum(f == 0 for f in window)} times")
drive = [(100 * (b - f) / b, v) for t, b, f, v in sampled if first + 1 <= t <= last and b]
if drive:
    fills = [f for f, v in drive]
    speed = statistics.median(v for f, v in drive)
    nominal = size * 1048576 / (speed * 1000)
    print(f"drive asked every period by a second process ({len(fills)} samples): "
          f"min {min(fills):.0f}%, median {statistics.median(fills):.0f}%, "
          f"at 80% or more {sum(f >= 80 for f in fills) / len(fills):.1%}, "
          f"empty {sum(f == 0 for f in fills)} times")
    busy = [t for t, b, f, v in sampled if f < b]
    span = busy[-1] - busy[0]
    print(f"the drive held data for {span:.1f} s, its nominal time at {speed:.0f} KB/s is "
          f"{nominal:.1f} s ({span / nominal:.2f} times)")
PY
echo "log: $log"
