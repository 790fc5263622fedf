#!/bin/sh
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...].
# PREFIX is a Wine prefix of the build's own, made on first use (one maker
# at a time; parallel tests wait for it), headless and without the dialogs
# that would wait for a person.
set -eu
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads a program's command line from the Unix side in the locale's
# character set: UTF-8, as the terminals the tests stand for.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

make_prefix() {
  timeout 600 wineboot -i >/dev/null 2>&1 || true
  # A crashing program ends with its exception code instead of starting a debugger.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1 || true
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  timeout 300 wineserver -w || true
  [ -f "$prefix/system.reg" ] || { echo "wine-run.sh: could not make the Wine prefix $prefix" >&2; exit 1; }
  touch "$prefix/.quillmar-ready"
}

if [ ! -f "$prefix/.quillmar-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.quillmar-ready" ]; then
    rm -rf "$prefix"
    make_prefix
  fi
  flock -u 9
  exec 9>&-
fi

# One wine server for the prefix, kept a while after its last program, so
# that tests starting one after the other do not each meet a server on its
# way out (a program that does meets "wine client error: ... Connection reset
# by peer" and ends with status 1 whatever it did).
wineserver -p30 >/dev/null 2>&1 || true

# Wine itself (its Unix side, not the program) now and then dies of SIGSEGV
# in a thread's signal handling while a process exits, about once in a few
# hundred short runs on a loaded machine, or loses the wine server under it.
# A program's own faults end it with the exception's code and its own
# messages instead, so only a run that Wine lost is run again.
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$err"' EXIT
tries=0
while :; do
  status=0
  wine "$@" 2>"$err" || status=$?
  lost=0
  [ "$status" -eq 139 ] && lost=1
  [ "$status" -ne 0 ] && grep -q "^wine client error" "$err" && lost=1
  if [ "$lost" -eq 0 ] || [ "$tries" -ge 2 ]; then
    cat "$err" >&2
    exit "$status"
  fi
  tries=$((tries + 1))
  # Said beside the prefix, not on the program's standard error, which tests read.
  echo "$(date '+%F %T') Wine lost a run of $1 (status $status): $(head -c 200 "$err")" >>"$prefix.reruns.log"
done
