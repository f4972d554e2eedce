#!/usr/bin/env bash
# Runs the main job (DEMO_SCRIPT BUILD_DIR) in a temporary folder of its own and checks that it
# succeeded and ended with alice logged on by fingerprint, the host's outcome just before.
set -uo pipefail
demo=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-demo-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
TMPDIR="$work" bash "$demo" "$build" >"$work/out" 2>"$work/err"
status=$?
fail() {
  echo "--- standard output"; cat "$work/out"
  echo "--- standard error"; cat "$work/err"
  echo "FAILED: $*"
  exit 1
}
[ "$status" -eq 0 ] || fail "the demo exited with status $status"
last=$(tail -n 1 "$work/out")
[ "$last" = "outcome: alice was logged on by fingerprint" ] || fail "last line: '$last'"
before=$(tail -n 2 "$work/out" | head -n 1)
[ "$before" = '{"event":"outcome","result":"logon","user":"alice","by":"fingerprint"}' ] ||
  fail "the host's outcome line: '$before'"
grep -q '^enrolled: alice' "$work/out" || fail "no enrolment of alice's finger in the output"
grep -q '^{"event":"credentialsChanged"}' "$work/out" || fail "the provider did not change the credentials"
# Every process the demo started has ended.
if command -v ps >/dev/null; then
  left=$(ps -eo args= | grep -F "$work" | grep -v grep || true)
  [ -z "$left" ] || fail "processes left running: $left"
fi
echo "the demo ended with alice logged on by fingerprint"
