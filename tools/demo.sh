#!/usr/bin/env bash
# The main job on a fresh machine folder: BUILD_DIR is the build folder. Starts a simulated
# module on USB, UDisk and COM3, opens it over each link with sensorport and prints what it
# answered. Then the product's main road: the product installed, an account alice logged on to
# the console, one of her fingers enrolled through the desktop program's fingerprint service,
# the logon screen started with the credential provider, and the finger laid on the module:
# alice is logged on by fingerprint. Every step is bounded in time; the script ends with the
# logon's outcome, or with a message naming the step that failed.
set -euo pipefail
build=${1:-build}
bin="$(cd "$build" && pwd)/bin"
machine=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-demo-XXXXXX")
export TESSALY_MACHINE="$machine/machine"
"$bin/tessaly-machine" init "$TESSALY_MACHINE"
echo "machine folder: $TESSALY_MACHINE"

modsim="" host=""
cleanup() {
  for p in $host $modsim; do kill "$p" 2>/dev/null || true; done
  for p in $host $modsim; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
die() {
  echo "demo failed: $*" >&2
  exit 1
}

"$bin/tessaly-modsim" --usb --udisk --serial 3 --state "$machine/module.state" \
  --run-dir "$machine/modsim" >"$machine/modsim.log" 2>&1 &
modsim=$!
for _ in $(seq 100); do
  grep -q '^ready' "$machine/modsim.log" 2>/dev/null && break
  kill -0 "$modsim" 2>/dev/null || { cat "$machine/modsim.log"; die "the simulated module did not start"; }
  sleep 0.1
done
grep -q '^ready' "$machine/modsim.log" || die "the simulated module was not ready within 10 s"
echo "simulated module: $(grep '^ready' "$machine/modsim.log")"
timeout 30 "$bin/tessaly-spxprobe" --com 3 --auto || die "tessaly-spxprobe did not talk to the module"
control=$(sed -n 's/^ready .*control=//p' "$machine/modsim.log" | head -n 1)
[ -S "$control" ] || die "no control socket at '$control'"

# The product on the machine, and alice logged on to the console. Her password is made up for
# this machine folder alone.
echo
timeout 30 "$bin/tessaly-machine" install >/dev/null || die "tessaly-machine install failed"
echo "installed the product"
password="demo-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
sid=$(printf '%s\n' "$password" | timeout 10 "$bin/tessaly-machine" useradd alice --group Administrators) ||
  die "tessaly-machine useradd alice failed"
echo "account alice: $sid"
# Run by an ordinary user, that user runs alice's sessions (root acts for her by TESSALY_USER).
as_user=()
[ "$(id -u)" = 0 ] || as_user=(--linux-user "$(id -u)")
timeout 10 "$bin/tessaly-machine" session-user alice "${as_user[@]}" || die "tessaly-machine session-user alice failed"
echo "console session user: alice"

# Alice's right index finger through the desktop program's fingerprint service: three presses,
# the finger laid on the module for each one and lifted after each capture.
echo
printf '%s\n' "$password" | timeout 45 "$bin/tessaly-enrol" --user alice --hand 1 --finger 2 \
  --control "$control" --place alice-index --timeout-ms 30000 || die "the enrolment of alice's finger failed"

# The logon screen with the credential provider; once it asks for a finger, alice lays hers on.
echo
banner="$TESSALY_MACHINE/log/banner.log"
timeout 40 "$bin/tessaly-logonhost" --scenario logon --wait-ms 20000 --no-password </dev/null \
  >"$machine/logonhost.out" 2>"$machine/logonhost.err" &
host=$!
asked=""
for _ in $(seq 200); do
  if grep -q 'text=Place your finger' "$banner" 2>/dev/null; then asked=1; break; fi
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$asked" ]; then
  cat "$machine/logonhost.out" "$machine/logonhost.err" >&2 || true
  die "the logon screen did not ask for a finger within 20 s"
fi
echo "logon screen: $(sed -n 's/^paint .* text=//p' "$banner" | tail -n 1)"
printf 'place alice-index\n' | timeout 5 socat -t 2 - "UNIX-CONNECT:$control" | grep -q '^ok' ||
  die "the finger could not be laid on the simulated module"
echo "alice lays her right index finger on the reader"
status=0
wait "$host" || status=$?
host=""
grep '^{"event":' "$machine/logonhost.out" || true
outcome=$(grep '^{"event":"outcome"' "$machine/logonhost.out" | tail -n 1)
if [ "$status" -ne 0 ] || [ "$outcome" != '{"event":"outcome","result":"logon","user":"alice","by":"fingerprint"}' ]; then
  cat "$machine/logonhost.err" >&2 || true
  die "the logon host ended with status $status and outcome '${outcome:-none}'"
fi
echo "outcome: alice was logged on by fingerprint"
