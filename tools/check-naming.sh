#!/usr/bin/env bash
# Every data member of our classes is named as .clang-tidy says (ends in '_', or is one of the
# names kept there). Usage: tools/check-naming.sh [build folder] [--fix]
# Needs the build folder's compile_commands.json and a built tree (the forms' and moc's headers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [[ -z "$tidy" ]]; then
  echo "naming: run-clang-tidy is not installed (tools/install-deps.sh installs clang-tidy)" >&2
  exit 2
fi
areas='(app|bench|credprov|fuzz|platform|sensorport|tests|tools|touchlink)'
args=(-p "$build" -quiet -j "$(nproc)" -header-filter="^$root/$areas/.*")
if [[ "${2:-}" == "--fix" ]]; then
  fixes=$(mktemp -d)
  "$tidy" "${args[@]}" -export-fixes "$fixes/fixes.yaml" "^$root/$areas/" >/dev/null 2>&1 || true
  apply=$(command -v clang-apply-replacements-14 || command -v clang-apply-replacements)
  "$apply" "$fixes"
  rm -rf "$fixes"
  exit 0
fi
out=$("$tidy" "${args[@]}" "^$root/$areas/" 2>&1 || true)
found=$(grep -E 'warning: .*\[readability-identifier-naming\]' <<<"$out" | sed -E 's/\x1b\[[0-9;]*m//g' | sort -u || true)
if [[ -n "$found" ]]; then
  echo "$found"
  echo "naming: $(wc -l <<<"$found") member names do not follow .clang-tidy"
  exit 1
fi
if grep -qE 'error: ' <<<"$out"; then
  grep -E 'error: ' <<<"$out" | head -20
  echo "naming: clang-tidy could not read every source"
  exit 1
fi
echo "naming: every member name follows .clang-tidy"
