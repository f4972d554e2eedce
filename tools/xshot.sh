#!/usr/bin/env bash
# Saves a screenshot of an X window, found by its exact title, or of the whole screen, as
# DIR/NAME.png, and prints the file's path.
#
#   tools/xshot.sh [--display :N] [--wait SECONDS] [--all] DIR NAME [TITLE]
#
# --wait   wait up to SECONDS for a visible window of that title (default 0: it must be there)
# --all    every visible window of that title: DIR/NAME-1.png, DIR/NAME-2.png, ...
# Without TITLE the whole screen is saved. Needs xdotool and ImageMagick's import.
# Exit status: 0 saved, 1 no such window (or the capture failed), 2 bad arguments.
set -euo pipefail
wait=0
all=0
while [ $# -gt 0 ]; do
  case "$1" in
    --display) export DISPLAY=${2:?"--display needs a display"}; shift 2 ;;
    --wait) wait=${2:?"--wait needs seconds"}; shift 2 ;;
    --all) all=1; shift ;;
    --) shift; break ;;
    -*) echo "xshot: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 [--display :N] [--wait SECONDS] [--all] DIR NAME [TITLE]" >&2
  exit 2
fi
dir=$1
name=$2
case "$name" in */* | "" ) echo "xshot: NAME must be a plain file name" >&2; exit 2 ;; esac
case "$wait" in *[!0-9]* | "") echo "xshot: --wait takes whole seconds" >&2; exit 2 ;; esac
[ -n "${DISPLAY:-}" ] || { echo "xshot: no display (set DISPLAY or --display)" >&2; exit 2; }
mkdir -p "$dir"

if [ $# -eq 2 ]; then
  import -window root "$dir/$name.png"
  echo "$dir/$name.png"
  exit 0
fi

# The title as an anchored regular expression that matches it literally.
pattern="^$(printf '%s' "$3" | sed 's/[][\\.*^$(){}?+|/]/\\&/g')\$"
find_windows() { xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true; }
ids=$(find_windows)
if [ -z "$ids" ] && [ "$wait" -gt 0 ]; then
  ids=$(timeout "$wait" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null || true)
fi
if [ -z "$ids" ]; then
  echo "xshot: no visible window titled '$3'" >&2
  exit 1
fi
if [ "$all" -eq 0 ]; then
  id=$(printf '%s\n' "$ids" | head -n 1)
  import -window "$id" "$dir/$name.png"
  echo "$dir/$name.png"
  exit 0
fi
n=0
for id in $ids; do
  n=$((n + 1))
  import -window "$id" "$dir/$name-$n.png"
  echo "$dir/$name-$n.png"
done
