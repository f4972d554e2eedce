#!/usr/bin/env bash
# Builds under a sanitizer in a build folder of its own and runs the tests there. A sanitizer's
# report, in a test or in any program a test starts, fails the run.
#   tools/test-sanitized.sh address   AddressSanitizer and UndefinedBehaviorSanitizer, every test, in build-asan/
#   tools/test-sanitized.sh thread    ThreadSanitizer, the tests of the parts without Qt, in build-tsan/
# Qt is not built with ThreadSanitizer, so the thread run leaves out the desktop program's tests:
# it takes the areas below (folders under tests/) and builds only their programs.
# Needs what tools/install-deps.sh installs; docs/testing.md tells more.
set -euo pipefail
cd "$(dirname "$0")/.."
thread_areas=(sensorport link touchlink credprov credprov_logon platform modsim modsim_transport tools)

case "${1:-}" in
  address)
    build=build-asan
    sanitize=address,undefined
    targets=(all)
    ctest_select=()
    ;;
  thread)
    build=build-tsan
    sanitize=thread
    targets=("${thread_areas[@]/#/tessaly_tests_}")
    labels=$(
      IFS='|'
      echo "${thread_areas[*]}"
    )
    ctest_select=(-L "^($labels)\$")
    ;;
  *)
    echo "usage: $0 address|thread" >&2
    exit 2
    ;;
esac

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSALY_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Each report goes to a file of its own (name.pid): a program whose output a test does not show,
# or whose exit a test does not look at, is still seen.
reports=$PWD/$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"

status=0
ctest --test-dir "$build" --output-on-failure --no-label-summary -j "$jobs" --timeout 600 "${ctest_select[@]}" || status=$?
found=$(find "$reports" -type f | sort)
if [[ -n "$found" ]]; then
  for f in $found; do
    echo "---- $f"
    cat "$f"
  done
  echo "$sanitize: $(echo "$found" | wc -l) sanitizer report(s), in $reports" >&2
  [[ $status -ne 0 ]] || status=1
fi
exit "$status"
