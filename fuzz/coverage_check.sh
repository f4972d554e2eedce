#!/usr/bin/env bash
# fuzz.<target>.instrumented.<function>: runs a fuzzer once over its seeds with libFuzzer's coverage
# report and passes when the function is among the covered ones, reached at least once. Each way
# to fail says what is wrong, a missing tool among them.
# Usage: coverage_check.sh FUZZER FUNCTION [SEED_FOLDER...]
set -uo pipefail
fuzzer=$1
function=$2
shift 2

# libFuzzer names the covered functions through llvm-symbolizer; without it there are no names.
symbolizer=${ASAN_SYMBOLIZER_PATH:-}
if [[ -n "$symbolizer" && ! -x "$symbolizer" ]]; then
  echo "coverage check: ASAN_SYMBOLIZER_PATH names $symbolizer, which is not a program" >&2
  exit 1
fi
if [[ -z "$symbolizer" ]]; then
  for candidate in llvm-symbolizer llvm-symbolizer-14 /usr/lib/llvm-14/bin/llvm-symbolizer; do
    if found=$(command -v "$candidate"); then
      symbolizer=$found
      break
    fi
  done
fi
if [[ -z "$symbolizer" ]]; then
  echo "coverage check: llvm-symbolizer is not installed, and libFuzzer needs it to name the covered" \
    "functions (Debian's llvm-14 has it; tools/install-deps.sh installs it)" >&2
  exit 1
fi
export ASAN_SYMBOLIZER_PATH=$symbolizer

output=$("$fuzzer" -runs=0 -print_coverage=1 "$@" 2>&1)
code=$?
covered=$(grep -E '^COVERED_FUNC: hits: [0-9]+ edges: [0-9]+/[0-9]+ ' <<<"$output")
named() { grep -m 1 -F -e " $function(" -e " $function "; }
line=$(named <<<"$covered")
if [[ $code -ne 0 ]]; then
  echo "coverage check: $fuzzer ended with $code" >&2
elif [[ -z "$covered" ]]; then
  echo "coverage check: $fuzzer printed no coverage report (no COVERED_FUNC line)" >&2
elif ! grep -qE '^COVERED_FUNC: hits: [0-9]+ edges: [0-9]+/[0-9]+ [A-Za-z_(~]' <<<"$covered"; then
  echo "coverage check: the covered functions have no names: $symbolizer did not name them" >&2
elif [[ -n "$(grep -E '^UNCOVERED_FUNC: ' <<<"$output" | named)" ]]; then
  echo "coverage check: $function is instrumented but the seeds never reach it" >&2
elif [[ -z "$line" ]]; then
  echo "coverage check: $function is not among the $(wc -l <<<"$covered") covered functions: its code is" \
    "not compiled into $fuzzer with the fuzzer's instrumentation" >&2
elif grep -qE '^COVERED_FUNC: hits: 0 ' <<<"$line"; then
  echo "coverage check: $function is instrumented but the seeds never reach it: $line" >&2
else
  echo "$line"
  exit 0
fi
tail -n 20 <<<"$output" >&2
exit 1
