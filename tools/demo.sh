#!/usr/bin/env bash
# The main job on a fresh machine folder: BUILD_DIR is the build folder. Starts a simulated
# module on USB, UDisk and COM3, opens it over each link with sensorport and prints what it
# answered.
set -euo pipefail
build=${1:-build}
bin="$(cd "$build" && pwd)/bin"
machine=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-demo-XXXXXX")
export TESSALY_MACHINE="$machine/machine"
"$bin/tessaly-machine" init "$TESSALY_MACHINE"
echo "machine folder: $TESSALY_MACHINE"

"$bin/tessaly-modsim" --usb --udisk --serial 3 --state "$machine/module.state" \
  --run-dir "$machine/modsim" >"$machine/modsim.log" 2>&1 &
modsim=$!
trap 'kill "$modsim" 2>/dev/null || true; wait "$modsim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^ready' "$machine/modsim.log" 2>/dev/null && break
  kill -0 "$modsim" 2>/dev/null || { cat "$machine/modsim.log"; exit 1; }
  sleep 0.1
done
echo "simulated module: $(grep '^ready' "$machine/modsim.log")"
"$bin/tessaly-spxprobe" --com 3 --auto
