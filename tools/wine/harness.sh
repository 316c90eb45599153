#!/bin/bash
# Wine test harness: a private prefix, an Xvfb display and a persistent
# wineserver, all kept under one state folder of the build tree.
#
#   harness.sh STATE_DIR ensure   start what is not running yet (idempotent)
#   harness.sh STATE_DIR stop     stop what ensure started
#   harness.sh STATE_DIR env      print the environment as shell assignments
#
# Wine's service processes are started once by wineboot with every standard
# stream (and the harness lock) detached; a test program started later must not be the one that
# starts them, or they keep its pipes (and CTest) open until they exit.
# The desktop process (explorer.exe /desktop) ends a moment after the last
# program on the desktop and is started again by the next one to need it, so
# the build's desktop keeper ($state/bin/desktop_keeper.exe) holds the
# desktop, with detached streams, for as long as the wineserver runs.
set -u

state=${1:?state folder}
cmd=${2:?command}
mkdir -p "$state"
state=$(cd "$state" && pwd)

WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)

export WINEPREFIX="$state/prefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

display_env() {
    if [ -f "$state/display" ]; then
        echo ":$(cat "$state/display")"
    fi
}

start_xvfb() {
    alive "$state/xvfb.pid" && return 0
    rm -f "$state/display"
    # -displayfd picks a free display number and writes it once ready.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$state/display.tmp" 9>&- </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 1 100); do
        if [ -s "$state/display.tmp" ]; then
            tr -d '\n' <"$state/display.tmp" >"$state/display"
            return 0
        fi
        sleep 0.1
    done
    echo "harness: Xvfb did not start (see $state/xvfb.log)" >&2
    return 1
}

start_wine() {
    alive "$state/wineserver.pid" && return 0
    mkdir -p "$WINEPREFIX"
    DISPLAY=$(display_env) setsid "$WINESERVER" -f -p 9>&- </dev/null >"$state/wineserver.log" 2>&1 &
    echo $! >"$state/wineserver.pid"
    # First start creates the prefix (about 13 s); later starts only bring
    # up the services. Either way no test pipe is inherited.
    DISPLAY=$(display_env) "$WINE" wineboot -i 9>&- </dev/null >"$state/wineboot.log" 2>&1
    local rc=$?
    if [ $rc -ne 0 ]; then
        echo "harness: wineboot failed ($rc, see $state/wineboot.log)" >&2
        return 1
    fi
}

# Windows are not managed: with no window manager on this display, Wine
# would otherwise wait about 2 s whenever a managed window is hidden or
# destroyed.
set_unmanaged() {
    [ -f "$state/unmanaged" ] && return 0
    DISPLAY=$(display_env) "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        9>&- </dev/null >>"$state/wineboot.log" 2>&1 || { echo "harness: could not set Managed=N" >&2; return 1; }
    touch "$state/unmanaged"
}

start_keeper() {
    alive "$state/keeper.pid" && return 0
    local keeper="$state/bin/desktop_keeper.exe"
    if [ ! -f "$keeper" ]; then
        [ -f "$state/keeper.missing" ] ||
            echo "harness: $keeper is not built; a test may hold CTest until the desktop closes" >&2
        touch "$state/keeper.missing"
        return 0
    fi
    rm -f "$state/keeper.missing"
    rm -f "$state/keeper.log"
    DISPLAY=$(display_env) setsid "$WINE" "$keeper" 9>&- </dev/null >"$state/keeper.log" 2>&1 &
    echo $! >"$state/keeper.pid"
    for _ in $(seq 1 300); do
        grep -q ready "$state/keeper.log" 2>/dev/null && return 0
        alive "$state/keeper.pid" || break
        sleep 0.1
    done
    echo "harness: the desktop keeper did not start (see $state/keeper.log)" >&2
    return 1
}

case "$cmd" in
ensure)
    exec 9>"$state/lock"
    flock 9
    start_xvfb && start_wine && set_unmanaged && start_keeper
    ;;
stop)
    exec 9>"$state/lock"
    flock 9
    if alive "$state/wineserver.pid"; then
        "$WINESERVER" -k 2>/dev/null
        for _ in $(seq 1 50); do alive "$state/wineserver.pid" || break; sleep 0.1; done
        alive "$state/wineserver.pid" && kill "$(cat "$state/wineserver.pid")" 2>/dev/null
    fi
    rm -f "$state/wineserver.pid" "$state/keeper.pid"
    if alive "$state/xvfb.pid"; then
        kill "$(cat "$state/xvfb.pid")" 2>/dev/null
    fi
    rm -f "$state/xvfb.pid" "$state/display" "$state/display.tmp"
    ;;
env)
    echo "WINEPREFIX='$WINEPREFIX'"
    echo "WINEARCH=win64"
    echo "WINEDEBUG='$WINEDEBUG'"
    echo "WINEDLLOVERRIDES='$WINEDLLOVERRIDES'"
    echo "DISPLAY='$(display_env)'"
    echo "WINE='$WINE'"
    ;;
*)
    echo "harness: unknown command $cmd" >&2
    exit 2
    ;;
esac
