#!/usr/bin/env bash
# Lays a simulated finger on the module of ./tools/run.sh, or lifts it:
#
#   tools/finger.sh place NAME     (NAME: any word; the same word is the same finger)
#   tools/finger.sh lift
#
# The simulator's control socket is $TESSALY_MODSIM_CONTROL, else the one of the newest
# running ./tools/run.sh (${TMPDIR:-/tmp}/tessaly-run-*/modsim/control.sock).
set -euo pipefail
usage() {
  echo "usage: $0 place NAME | lift" >&2
  exit 2
}
[ $# -ge 1 ] || usage
case "$1" in
  place)
    [ $# -eq 2 ] || usage
    case "$2" in *[!A-Za-z0-9_.-]* | "") echo "finger: NAME takes letters, digits, '_', '.', '-'" >&2; exit 2 ;; esac
    line="place $2" ;;
  lift) [ $# -eq 1 ] || usage; line="lift" ;;
  *) usage ;;
esac
control=${TESSALY_MODSIM_CONTROL:-}
if [ -z "$control" ]; then
  control=$(ls -1t "${TMPDIR:-/tmp}"/tessaly-run-*/modsim/control.sock 2>/dev/null | head -n 1 || true)
fi
[ -S "$control" ] || { echo "finger: no simulator control socket (is ./tools/run.sh running?)" >&2; exit 1; }
answer=$(printf '%s\n' "$line" | timeout 5 socat -t 2 - "UNIX-CONNECT:$control" || true)
case "$answer" in
  ok*) echo "$line: $answer" ;;
  *) echo "finger: the simulator answered '${answer:-nothing}'" >&2; exit 1 ;;
esac
