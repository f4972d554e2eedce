#!/usr/bin/env bash
# Walks the road (ROAD_SCRIPT BUILD_DIR LANG) in a temporary folder of its own and checks what
# it reports and the screenshots it leaves: every window of the road, each of its window's size
# and drawn (more than a handful of colours). With TESSALY_SHOT_DIR set the screenshots are
# copied to TESSALY_SHOT_DIR/road-LANG.
set -uo pipefail
road=$1
build=$2
lang=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-road-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" timeout 280 bash "$road" "$build" "$work/shots" "$lang" >"$work/out" 2>"$work/err"
status=$?
fail() {
  echo "--- standard output"; cat "$work/out"
  echo "--- standard error"; cat "$work/err"
  for f in "$work"/tmp/tessaly-road-*/tessaly.log; do
    [ -f "$f" ] && { echo "--- the program's log"; tail -n 80 "$f"; }
  done
  echo "FAILED: $*"
  exit 1
}
[ "$status" -eq 0 ] || fail "the road ended with status $status"
last=$(tail -n 1 "$work/out")
[ "$last" = "road walked ($lang): guide, lock and unlock by finger, login by finger, control centre, application list, program started by finger" ] ||
  fail "last line: '$last'"
grep -q -F "[$lang] unlock screen: {\"event\":\"outcome\",\"result\":\"unlock\",\"user\":\"alice\",\"by\":\"fingerprint\"}" "$work/out" ||
  fail "no unlock by fingerprint"
# The program tied to the finger was started by identifying it: the launcher's record.
grep -q -P "^\\[$lang\\] launcher: pid=\\d+\\tfile=C:\\\\Tools\\\\hello\\.exe\\t" "$work/out" ||
  fail "no start of hello.exe in the launcher's record"
grep -q -F "screenshots: $work/shots" "$work/out" || fail "the screenshots folder is not named"

# Every window passed, in order, with its size (the menu step is the whole screen).
expected="01-guide-1-password 720x520
02-guide-2-finger 720x520
03-guide-2-finger-menu 1280x1024
04-new-device 320x200
05-new-device-ready 320x200
06-guide-3-press1 720x520
07-guide-3-press2 720x520
08-guide-3-press3 720x520
09-guide-4-done 720x520
10-login-fingerprint 332x528
11-control-centre 1024x700
12-app-list 750x623
13-app-list-chosen 750x623
14-control-centre-with-app 1024x700
15-identify-opening 238x156"
got=$(cd "$work/shots" && ls -1 *.png | sed 's/\.png$//')
[ "$got" = "$(printf '%s\n' "$expected" | cut -d' ' -f1)" ] || fail "screenshots: $(echo $got)"
while read -r name size; do
  s=$(identify -format '%wx%h' "$work/shots/$name.png" 2>/dev/null) || fail "$name.png is no image"
  [ "$s" = "$size" ] || fail "$name.png is $s, not $size"
  colours=$(identify -format '%k' "$work/shots/$name.png")
  [ "$colours" -gt 8 ] || fail "$name.png holds $colours colours: not drawn"
done <<<"$expected"

# Every process the road started has ended: none left whose environment names its machine
# folder (Xvfb, the simulator, Tessaly and the started program all carry it).
left=""
for env in /proc/[0-9]*/environ; do
  if tr '\0' '\n' <"$env" 2>/dev/null | grep -q -F "TESSALY_MACHINE=$work/tmp/"; then
    pid=${env#/proc/}
    pid=${pid%/environ}
    left="$left $pid:$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  fi
done
[ -z "$left" ] || fail "processes left running:$left"
if [ -n "${TESSALY_SHOT_DIR:-}" ]; then
  mkdir -p "$TESSALY_SHOT_DIR/road-$lang" && cp "$work"/shots/*.png "$TESSALY_SHOT_DIR/road-$lang/"
fi
echo "the road was walked in $lang with $(echo "$got" | wc -l) screenshots"
