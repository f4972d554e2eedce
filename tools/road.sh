#!/usr/bin/env bash
# The desktop program's road, walked by itself on an X display of its own (Xvfb) with real X
# input (xdotool):
#
#   tools/road.sh BUILD_DIR SHOTS_DIR [cn|en]
#
# A fresh machine folder with the account alice, a desktop shortcut, the simulated module, and
# Tessaly in the chosen language. Then, as a person would: the first-use guide (password, a
# finger chosen through its button's hover menu, the new module taken into use in the new-device
# dialog, three presses laid on the simulated module),
# the workstation locked from the guide's done page and unlocked by that finger through the logon
# host, "探索更多功能" into the login window and a login by finger, the control centre, the
# finger tied to a program through its application list, and that finger identified: the
# program is started (the machine's launch log records it). Every window passed is saved into
# SHOTS_DIR as a PNG. Each step is bounded in time and waits for what the program logs or shows.
# Ends with "road walked: ..." and exit code 0, or "main job failed: <step>" and 1.
set -uo pipefail
build=${1:?usage: road.sh BUILD_DIR SHOTS_DIR [cn|en]}
shots=${2:?usage: road.sh BUILD_DIR SHOTS_DIR [cn|en]}
lang=${3:-cn}
case "$lang" in cn | en) ;; *) echo "road: the language is cn or en" >&2; exit 2 ;; esac
bin="$(cd "$build" && pwd)/bin"
mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
for need in Xvfb xdotool import socat; do
  command -v "$need" >/dev/null || { echo "main job failed: $need is not installed (tools/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-road-XXXXXX")
export TESSALY_MACHINE="$work/machine"
log="$work/tessaly.log"
step="start"
xvfb="" modsim="" app="" host=""

say() { echo "[$lang] $*"; }
fail() {
  echo "main job failed: $step${1:+ ($1)}"
  echo "  the program's log: $log (kept in $work)"
  exit 1
}
# The end of every process started here: Tessaly by SIGTERM (its orderly end: the event loop is
# left, the service's threads are joined), then the logon host, the simulator and the X server.
cleanup() {
  local rc=$?
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    kill -TERM "$app" 2>/dev/null
    for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$app" 2>/dev/null; then
      kill -KILL "$app" 2>/dev/null
      echo "  Tessaly did not end on SIGTERM within 10 s: killed"
    fi
  fi
  [ -n "$app" ] && wait "$app" 2>/dev/null
  for p in $host $modsim $xvfb; do kill "$p" 2>/dev/null || true; done
  for p in $host $modsim $xvfb; do wait "$p" 2>/dev/null || true; done
  [ "$rc" -eq 0 ] && rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'step="interrupted"; exit 1' INT TERM

# until SECONDS COMMAND...: runs COMMAND until it succeeds, at most SECONDS long (a bounded poll
# of what the program logs or shows).
until_ok() {
  local end=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    [ -z "$app" ] || kill -0 "$app" 2>/dev/null || { echo "  Tessaly ended unexpectedly" >&2; return 1; }
    sleep 0.05
  done
}
count() { grep -c -F -- "$1" "$2" 2>/dev/null || true; }
# machine_log NAME: the machine's log NAME, the system's and each account's own.
machine_log() { cat "$TESSALY_MACHINE/log/$1.log" "$TESSALY_MACHINE"/users/*/log/"$1".log 2>/dev/null || true; }
logs() { [ "$(count "$1" "$log")" -ge "${2:-1}" ]; }
# wait_log TEXT [N] [SECONDS]: the program's log holds TEXT at least N times.
wait_log() { until_ok "${3:-30}" logs "$1" "${2:-1}" || fail "no '$1' in the program's log"; }

# Windows of the program, found by title and size.
marker='^_-_-_-\|Tessaly\|_-_-_-$'
win_id="" wx=0 wy=0 ww=0 wh=0
geometry_of() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
  wx=${X:-0} wy=${Y:-0} ww=${WIDTH:-0} wh=${HEIGHT:-0}
}
has_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    geometry_of "$id"
    if [ "$ww" -eq "$2" ] && [ "$wh" -eq "$3" ] && [ "$wx" -ge 0 ] && [ "$wy" -ge 0 ]; then
      win_id=$id
      return 0
    fi
  done
  return 1
}
# find_window TITLE_PATTERN W H: the visible, on-screen window of that title and size.
find_window() { until_ok 20 has_window "$1" "$2" "$3" || fail "no visible window '$1' of $2x$3"; }
# The page of a form (PW x PH) inside the window, placed as BaseDialog::showFrame places it.
page_x=0 page_y=0
page_of() { page_x=$((wx + (ww - $1) / 2)); page_y=$((wy + (wh - $2) / 2 + 15)); }
# The guide's page (720 x 490) where the guide window is now.
guide_page() { geometry_of "$guide"; page_of 720 490; }
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
# Types the text through a file (mode 0600): it never goes on a command line.
type_secret() {
  local f="$work/typed"
  (umask 077; printf '%s' "$1" >"$f")
  xdotool type --delay 20 --file "$f"
  rm -f "$f"
}
n_shot=0
# grab FILE [WINDOW]: the window (or the screen) as a PNG, once it is drawn (a window just mapped
# may still be one plain colour).
grab() {
  import -window "${2:-root}" "$1" 2>/dev/null || return 1
  [ "$(identify -format '%k' "$1" 2>/dev/null || echo 0)" -gt 8 ]
}
shot() {
  n_shot=$((n_shot + 1))
  local file
  file="$shots/$(printf '%02d-%s' "$n_shot" "$1").png"
  until_ok 10 grab "$file" "${2:-}" || fail "the screenshot $(basename "$file") shows no drawn window"
}
finger() {
  local answer
  answer=$(printf '%s\n' "$1" | timeout 5 socat -t 2 - "UNIX-CONNECT:$control" || true)
  case "$answer" in ok*) ;; *) fail "the simulator answered '$answer' to '$1'" ;; esac
}
# The number of visible windows of the program (its menus included).
visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }

# --- the machine: the product installed, alice on the console, a shortcut on her desktop.
step="machine folder"
"$bin/tessaly-machine" init "$TESSALY_MACHINE" >/dev/null || fail
timeout 30 "$bin/tessaly-machine" install >/dev/null || fail "tessaly-machine install"
password="road-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$password" | timeout 10 "$bin/tessaly-machine" useradd alice --group Administrators >/dev/null ||
  fail "tessaly-machine useradd alice"
# Alice's sessions are an ordinary Linux user's, as a real user's are: run as root, the numeric
# user $TESSALY_ROAD_UID (default 64100, no passwd entry needed); else the caller itself.
if [ "$(id -u)" = 0 ]; then
  road_uid=${TESSALY_ROAD_UID:-64100}
  # The machine folder and the build within that user's reach (the temporary folders are 0700,
  # a clone may be under /root).
  for d in "$work" "$bin"; do
    while [ "$d" != / ] && [ -n "$d" ]; do
      chmod o+x "$d"
      d=$(dirname "$d")
    done
  done
else
  road_uid=$(id -u)
fi
timeout 10 "$bin/tessaly-machine" session-user alice --linux-user "$road_uid" >/dev/null ||
  fail "tessaly-machine session-user alice --linux-user $road_uid"
hello="$TESSALY_MACHINE/drive_c/Tools/hello.exe"
mkdir -p "$(dirname "$hello")"
printf '#!/bin/sh\nexit 0\n' >"$hello"
chmod 755 "$hello"
timeout 10 "$bin/tessaly-machine" shortcut 'C:\Users\alice\Desktop\Hello.lnk' 'C:\Tools\hello.exe' >/dev/null ||
  fail "tessaly-machine shortcut"
ini="$TESSALY_MACHINE/drive_c/Program Files/KOVATech/Tessaly/Velorin.ini"
[ -d "$(dirname "$ini")" ] || fail "no program folder after the installation"
# The language setting, as the settings window stores it.
if [ -f "$ini" ] && grep -q '^\[config\]' "$ini"; then
  sed -i '/^\[config\]/a lang=:/lang/I18n_'"$lang"'.qm' "$ini"
else
  printf '[config]\nlang=:/lang/I18n_%s.qm\n' "$lang" >>"$ini"
fi
# The program's settings beside the database (the fingers' application lists, the language) are
# machine-wide and the administrator's (docs/security.md); on this one-user machine alice, one of
# its Administrators, is given them: the two files, and her group may add (not replace) entries in
# their folders, which are sticky, so that the settings can be replaced atomically while the
# binaries stay the system's.
if [ "$(id -u)" = 0 ]; then
  lang_ini="$(dirname "$ini")/Cred/lang/lang.ini"
  touch "$ini" "$lang_ini"
  chown "$road_uid" "$ini" "$lang_ini"
  for d in "$(dirname "$ini")" "$(dirname "$lang_ini")"; do
    chgrp "$road_uid" "$d"
    chmod 1775 "$d"
  done
fi
say "machine folder: $TESSALY_MACHINE (account alice, language $lang)"

# --- the X display and the simulated module.
step="X display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_given() { [ "$(wc -l <"$work/display")" -ge 1 ]; }
until_ok 15 display_given || fail "Xvfb gave no display within 15 s"
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"
say "X display $DISPLAY"

step="simulated module"
"$bin/tessaly-modsim" --usb --state "$work/module.state" --run-dir "$work/modsim" >"$work/modsim.log" 2>&1 &
modsim=$!
until_ok 10 grep -q '^ready' "$work/modsim.log" || fail "not ready within 10 s"
control=$(sed -n 's/^ready .*control=//p' "$work/modsim.log" | head -n 1)
[ -S "$control" ] || fail "no control socket at '$control'"
# The module's endpoints are the seat user's, as udev gives them to the user logged on there.
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work/modsim"
  for endpoint in "$work/modsim"/*; do
    [ "$endpoint" = "$control" ] || chown -h "$road_uid" "$endpoint"
  done
fi

# --- Tessaly.
step="start of Tessaly"
as_alice=()
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$work/home/runtime"
  chmod 700 "$work/home/runtime"
  chown -R "$road_uid" "$work/home"
  as_alice=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime" setpriv --reuid="$road_uid" --regid="$road_uid" --clear-groups --)
fi
QT_QPA_PLATFORM=xcb "${as_alice[@]}" "$bin/Tessaly" >"$log" 2>&1 &
app=$!
wait_log "window shown: UserGuideDialog"
say "Tessaly runs (pid $app): the first-use guide"

# --- Guide, step 1: the account's password.
step="guide: password"
find_window "$marker" 720 520
guide=$win_id
page_of 720 490
shot guide-1-password "$guide"
click_at $((page_x + 247 + 126)) $((page_y + 220 + 17))
type_secret "$password"
click_at $((page_x + 280 + 75)) $((page_y + 320 + 16))
wait_log "frame shown: UserGuideDialog frameGuide2"

# --- Guide, step 2: the right index finger, through its button's hover menu.
step="guide: finger choice"
shot guide-2-finger "$guide"
before=$(visible_windows)
xdotool mousemove --sync $((page_x + 486 + 20)) $((page_y + 107 + 18))
until_ok 10 more_windows_than "$before" || fail "the finger button's menu did not open"
menu=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -v -x "$guide" | tail -n 1)
geometry_of "$menu"
mx=$((wx + ww / 2)) my=$((wy + wh / 2))
shot guide-2-finger-menu
click_at "$mx" "$my"
wait_log "frame shown: UserGuideDialog frameGuide3"

# --- A module the machine has not seen: the new-device dialog asks to take it into use.
step="new device"
wait_log "window shown: NewDeviceDialog"
wait_log "frame shown: NewDeviceDialog frameNewDev"
find_window '^Dialog$' 320 200
shot new-device "$win_id"
click_at $((wx + 60 + 38)) $((wy + 140 + 14))
wait_log "frame shown: NewDeviceDialog frameInitFinished"
newdev_shot() { has_window '^Dialog$' 320 200 && grab "$shots/$(printf '%02d' $((n_shot + 1)))-new-device-ready.png" "$win_id"; }
until_ok 5 newdev_shot || fail "the new-device dialog's last page did not show"
n_shot=$((n_shot + 1))
wait_log "window shown: UserGuideDialog" 2

# --- Guide, step 3: three presses, the finger lifted after each capture.
step="guide: three presses"
for press in 1 2 3; do
  wait_log "user guide: enrolment event fff$press"
  shot "guide-3-press$press" "$guide"
  finger "place alice-right-index"
  wait_log "user guide: enrolment event fff4" "$press"
  finger "lift"
done
wait_log "frame shown: UserGuideDialog frameRegSucc"
say "guide: right index finger enrolled"

# --- The done page: lock the workstation, unlock by finger at the logon host.
step="lock from the guide's done page"
shot guide-4-done "$guide"
guide_page
click_at $((page_x + 180 + 75)) $((page_y + 310 + 16))
locked() { machine_log workstation | grep -q '^lock pid='; }
until_ok 20 locked || fail "no lock in the machine's log"
wait_log "WTS_SESSION_LOCK"
say "workstation locked; the program pauses"

step="unlock by finger"
banner="$TESSALY_MACHINE/log/banner.log"
timeout 60 "$bin/tessaly-logonhost" --scenario unlock --wait-ms 30000 --no-password </dev/null \
  >"$work/unlock.out" 2>"$work/unlock.err" &
host=$!
banner_asks() { grep -q 'text=Place your finger' "$banner" 2>/dev/null; }
until_ok 30 banner_asks || fail "the unlock screen did not ask for a finger"
finger "place alice-right-index"
wait "$host"
host_rc=$?
host=""
finger "lift"
outcome=$(grep '^{"event":"outcome"' "$work/unlock.out" | tail -n 1)
[ "$host_rc" -eq 0 ] || fail "the logon host ended with $host_rc: ${outcome:-no outcome}"
case "$outcome" in *'"result":"unlock"'*'"by":"fingerprint"'*) ;; *) fail "outcome '$outcome'" ;; esac
say "unlock screen: $outcome"
if ! logs "WTS_SESSION_UNLOCK"; then
  timeout 10 "$bin/tessaly-machine" session-event unlock >/dev/null || fail "tessaly-machine session-event unlock"
fi
wait_log "WTS_SESSION_UNLOCK"

# --- "探索更多功能": the login window, a login by finger.
step="login window by finger"
identifying=$(count "登录识别任务开始" "$log")
guide_page
click_at $((page_x + 360 + 75)) $((page_y + 310 + 16))
wait_log "window hidden: UserGuideDialog"
wait_log "window shown: MainDialog"
find_window "$marker" 332 528
login=$win_id
wait_log "登录识别任务开始" $((identifying + 1))
shot login-fingerprint "$login"
finger "place alice-right-index"
wait_log "window shown: ControlCenterDialog"
wait_log "window hidden: MainDialog"
finger "lift"
say "logged in by finger: the control centre"

# --- The control centre: the right index finger's application list.
step="control centre"
find_window "$marker" 1024 700
cc=$win_id
shot control-centre "$cc"
step="application list"
click_at $((wx + 750 + 23)) $((wy + 132 + 18))
wait_log "window shown: StartAppAddDialog"
find_window '^Dialog$' 750 623
apps=$win_id
shot app-list "$apps"
# The first candidate (the desktop shortcut "Hello") in the lower list.
click_at $((wx + 50 + 46)) $((wy + 312 + 40))
shot app-list-chosen "$apps"
click_at $((wx + 310 + 65)) $((wy + 577 + 17))
wait_log "window hidden: StartAppAddDialog"
grep -q 'hello.exe' "$ini" || fail "the finger's group was not stored"
geometry_of "$cc"
shot control-centre-with-app "$cc"
say "the right index finger starts Hello"

# --- Identify the finger: the opening page, the program started.
step="identify the finger"
launches() { machine_log launch | grep -q -F 'hello.exe'; }
# The control centre's application identify worker has the module.
wait_log "启动App线程初始化指纹仪完毕"
finger "place alice-right-index"
wait_log "frame shown: IdentifyTipsDialog frameOpenApp"
tip_shot() { has_window '^Dialog$' 238 156 && grab "$shots/$(printf '%02d' $((n_shot + 1)))-identify-opening.png" "$win_id"; }
until_ok 5 tip_shot || fail "no opening page on the screen"
n_shot=$((n_shot + 1))
until_ok 30 launches || fail "no start of hello.exe in the launcher's record"
finger "lift"
say "launcher: $(machine_log launch | grep 'hello.exe' | head -n 1)"

# --- The end: every window still as it should be, then Tessaly's orderly end.
step="end of Tessaly"
kill -TERM "$app"
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "still running 10 s after SIGTERM"
wait "$app"
rc=$?
app=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "screenshots: $shots"
echo "road walked ($lang): guide, lock and unlock by finger, login by finger, control centre, application list, program started by finger"
exit 0
