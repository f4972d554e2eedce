#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the desktop program Tessaly on a fresh machine
# folder with the account alice and the simulated fingerprint module.
#
# With a display ($DISPLAY set) the windows are yours: lay a simulated finger on the module with
# "tools/finger.sh place NAME" and lift it with "tools/finger.sh lift" (from another terminal);
# closing Tessaly (or Ctrl-C here) ends it all. Without a display the road is walked by itself on
# Xvfb, in Chinese and then in English (tools/road.sh), and the screenshots are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build -j "$(nproc)"
bin="$PWD/build/bin"

if [ -z "${DISPLAY:-}" ]; then
  shots=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-screenshots-XXXXXX")
  echo "no display: the road is walked on Xvfb; screenshots go to $shots"
  status=0
  bash tools/road.sh build "$shots/cn" cn || status=1
  [ "$status" -ne 0 ] || bash tools/road.sh build "$shots/en" en || status=1
  echo "screenshots (cn, en): $shots"
  exit "$status"
fi

# A display: the real windows, for a person.
run=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-run-XXXXXX")
export TESSALY_MACHINE="$run/machine"
modsim="" app=""
cleanup() {
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  if [ -n "$modsim" ]; then
    kill "$modsim" 2>/dev/null || true
    wait "$modsim" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$bin/tessaly-machine" init "$TESSALY_MACHINE" >/dev/null
timeout 30 "$bin/tessaly-machine" install >/dev/null
# alice's Windows password is the person's choice; it is typed again in the first-use guide.
password=""
while [ -z "$password" ]; do
  if [ -t 0 ]; then
    read -r -s -p "a Windows password for the account alice (you type it again in the guide): " password
    echo
  else
    IFS= read -r password || { echo "no password for alice on standard input" >&2; exit 1; }
  fi
done
printf '%s\n' "$password" | timeout 10 "$bin/tessaly-machine" useradd alice --group Administrators >/dev/null
password=""
# Run by an ordinary user, that user runs alice's sessions (root acts for her by TESSALY_USER).
as_user=()
[ "$(id -u)" = 0 ] || as_user=(--linux-user "$(id -u)")
timeout 10 "$bin/tessaly-machine" session-user alice "${as_user[@]}" >/dev/null
# A desktop shortcut, so that a finger's application list has a program to offer.
hello="$TESSALY_MACHINE/drive_c/Tools/hello.exe"
mkdir -p "$(dirname "$hello")"
printf '#!/bin/sh\nexit 0\n' >"$hello"
chmod 755 "$hello"
timeout 10 "$bin/tessaly-machine" shortcut 'C:\Users\alice\Desktop\Hello.lnk' 'C:\Tools\hello.exe' >/dev/null

"$bin/tessaly-modsim" --usb --state "$run/module.state" --run-dir "$run/modsim" >"$run/modsim.log" 2>&1 &
modsim=$!
ready() { grep -q '^ready' "$run/modsim.log" 2>/dev/null; }
for _ in $(seq 200); do
  ready && break
  kill -0 "$modsim" 2>/dev/null || { cat "$run/modsim.log" >&2; exit 1; }
  sleep 0.05
done
ready || { echo "the simulated module was not ready within 10 s" >&2; exit 1; }

cat <<EOF
machine folder: $TESSALY_MACHINE (account alice)
Tessaly starts with the first-use guide. From another terminal, lay a finger on the simulated
module and lift it (each of the three presses: place, then lift when the guide says so):
  tools/finger.sh place my-thumb
  tools/finger.sh lift
After "现在试试指纹登录电脑" the session is locked; unlock it at the logon host by finger:
  export TESSALY_MACHINE=$TESSALY_MACHINE
  build/bin/tessaly-logonhost --scenario unlock --wait-ms 30000 --no-password </dev/null
  build/bin/tessaly-machine session-event unlock
Close Tessaly's window before a login, or press Ctrl-C here, to end.
EOF
TESSALY_USER=alice "$bin/Tessaly" >"$run/tessaly.log" 2>&1 &
app=$!
status=0
wait "$app" || status=$?
app=""
echo "Tessaly ended with exit code $status (its log: $run/tessaly.log)"
