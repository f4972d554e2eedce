#!/usr/bin/env bash
# tools/xshot.sh (XSHOT) against windows of xshot_probe (PROBE) on an Xvfb display of its own.
set -uo pipefail
xshot=$1
probe=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-xshot-test-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
# One bound for every wait below, within the test's own time limit: each wait ends as soon as
# what it waits for is there.
limit=240

# Starts the probe with a title and size; its first line ("shown", once painted) comes through a
# fifo this script holds open (so that the probe's open does not wait for a reader), probe_out[N]
# for the N-th probe.
probes=0
probe_out=()
start_probe() {
  local fd
  probes=$((probes + 1))
  mkfifo "$work/probe-$probes"
  exec {fd}<>"$work/probe-$probes"
  probe_out[$probes]=$fd
  "$probe" "$1" "$2" >"$work/probe-$probes" 2>>"$work/probe.err" &
  pids+=($!)
}
# Waits until probe N is painted.
painted() {
  local line=""
  read -r -t "$limit" line <&"${probe_out[$1]}" || true
  [ "$line" = shown ] || fail "probe $1 did not show its window: $(cat "$work/probe.err")"
}

# A display number of its own: Xvfb writes it to the pipe once it accepts clients.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
pids+=($!)
read -r -t "$limit" number <"$work/displayfd" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb

size() { identify -format '%wx%h' "$1"; }
title='_-_-_-|Tessaly|_-_-_-'

# A window that shows up while the script waits for it.
"$xshot" --wait "$limit" "$work/shots" marker "$title" >"$work/waited" 2>&1 &
waiter=$!
start_probe "$title" 320x200
wait "$waiter" || fail "waiting for the window: $(cat "$work/waited")"
[ "$(cat "$work/waited")" = "$work/shots/marker.png" ] || fail "printed: $(cat "$work/waited")"
[ "$(size "$work/shots/marker.png")" = 320x200 ] || fail "window shot is $(size "$work/shots/marker.png")"
# The window's own colour, not the screen behind it, once the window is painted.
painted 1
"$xshot" "$work/shots" painted "$title" >/dev/null || fail "the painted window"
colour=$(convert "$work/shots/painted.png" -format '%[pixel:p{5,5}]' info:)
case "$colour" in *255,212,45*) ;; *) fail "window shot colour $colour" ;; esac

# The regular expression characters of a title are taken literally.
"$xshot" "$work/shots" dots '_-_-_-.Tessaly._-_-_-' >/dev/null 2>&1 && fail "a title with dots matched another window"

# A second window of another title, the whole screen, --all.
start_probe "Dialog" 200x100
painted 2
"$xshot" "$work/shots" dialog Dialog >/dev/null || fail "the second window"
[ "$(size "$work/shots/dialog.png")" = 200x100 ] || fail "second window shot is $(size "$work/shots/dialog.png")"
out=$("$xshot" "$work/shots" screen) || fail "the whole screen"
[ "$out" = "$work/shots/screen.png" ] || fail "printed: $out"
[ "$(size "$work/shots/screen.png")" = 640x480 ] || fail "screen shot is $(size "$work/shots/screen.png")"
all=$("$xshot" --all "$work/shots" every "$title") || fail "--all"
[ "$all" = "$work/shots/every-1.png" ] || fail "--all printed: $all"

# No such window: status 1 at once, nothing saved.
"$xshot" "$work/shots" none "No such window" 2>/dev/null
[ $? -eq 1 ] || fail "a missing window did not give status 1"
[ ! -e "$work/shots/none.png" ] || fail "a missing window left a file"
# Bad arguments: status 2.
"$xshot" "$work/shots" 2>/dev/null
[ $? -eq 2 ] || fail "missing NAME did not give status 2"
"$xshot" "$work/shots" "a/b" 2>/dev/null
[ $? -eq 2 ] || fail "a NAME with a slash did not give status 2"
echo "xshot saved the windows and the screen"
