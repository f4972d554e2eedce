#!/usr/bin/env bash
# The main job on a fresh machine folder: BUILD_DIR is the build folder.
set -euo pipefail
build=${1:-build}
bin="$(cd "$build" && pwd)/bin"
machine=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-demo-XXXXXX")
export TESSALY_MACHINE="$machine/machine"
"$bin/tessaly-machine" init "$TESSALY_MACHINE"
echo "machine folder: $TESSALY_MACHINE"
