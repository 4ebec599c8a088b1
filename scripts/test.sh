#!/usr/bin/env bash
# Checks the formatting, then builds the normal, the address/undefined-sanitizer and the
# thread-sanitizer configurations and runs their tests. Every step runs even when one before it
# failed; the failed steps are listed at the end and make the exit status 1.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
failed=()
# Runs one step (a name, then the command); a failed one is noted and returns 1.
step() {
  local name=$1
  shift
  echo "== $name"
  "$@" && return 0
  failed+=("$name")
  return 1
}
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}
run_tests() { (cd "$1" && ctest --output-on-failure -j "$jobs"); }
built() { [ -x "$1/bin/engine_tests" ]; }

# The tracked sources keep .clang-format's layout; any difference fails the run.
format_check() { git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror; }
step "format" format_check
export QT_QPA_PLATFORM=offscreen

step "release build" configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  step "release tests" run_tests build/release
# The Debian package of the release build, checked and its programs run unpacked.
built build/release && step "package" bash scripts/package-check.sh build/release

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
step "asan build" configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DORVENNA_SANITIZE=ON \
  -DORVENNA_BENCH=OFF && step "asan tests" run_tests build/asan
unset ASAN_OPTIONS UBSAN_OPTIONS

# ThreadSanitizer over the tests of the engine's own threads only, to keep CI short.
tsan_build() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVENNA_TSAN=ON \
    -DORVENNA_BENCH=OFF >/dev/null && cmake --build build/tsan -j "$jobs" --target engine_tests
}
tsan_tests() {
  TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/engine_tests \
    --gtest_filter='FileStream*:Cache*:ImageFile*:EraseScripted.*:EraseTest.*:Contract.*:Dispatcher.*:ExtractThread*:VerifyTest.*'
}
step "tsan build" tsan_build && step "tsan tests" tsan_tests

# As an ordinary user: thread priorities it may not raise again, sources it may not read.
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR=/tmp "$@"; }
if [ "$(id -u)" = 0 ] && built build/release && as_user test -x build/release/bin/engine_tests; then
  step "tests as an ordinary user" as_user build/release/bin/engine_tests \
    --gtest_filter='Cache*:UnreadableSource*'
  step "wizard tests as an ordinary user" as_user env QT_QPA_PLATFORM=offscreen \
    build/release/tests/app/app_add_files_test unreadableFoldersAreLeftOut
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: $(printf '%s, ' "${failed[@]}" | sed 's/, $//')" >&2
  exit 1
fi
echo "all checks passed"
