#!/usr/bin/env bash
# Checks the formatting, then builds the normal and the sanitizer configuration and runs every
# test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}
# The tracked sources keep .clang-format's layout; any difference fails the run.
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
export QT_QPA_PLATFORM=offscreen
run build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run build/asan -DCMAKE_BUILD_TYPE=Debug -DORVENNA_SANITIZE=ON -DORVENNA_BENCH=OFF
# ThreadSanitizer over the recording pipeline's tests only, to keep CI short.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVENNA_TSAN=ON -DORVENNA_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target engine_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/engine_tests --gtest_filter='FileStream*:Cache*:ImageFile*:EraseScripted.*:EraseTest.*:Contract.*:Dispatcher.*'
# As an ordinary user: thread priorities it may not raise again, sources it may not read.
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR=/tmp "$@"; }
if [ "$(id -u)" = 0 ] && as_user test -x build/release/bin/engine_tests; then
  as_user build/release/bin/engine_tests --gtest_filter='Cache*:UnreadableSource*'
fi
