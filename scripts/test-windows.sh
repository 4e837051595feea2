#!/usr/bin/env bash
# Cross-builds the toolkit for 32-bit and 64-bit Windows with MinGW-w64 and runs the Windows test
# suites (the demo's end-to-end checks among them) under Wine, on an Xvfb display of its own.
# Usage: scripts/test-windows.sh [win32|win64]...   (both when none is given)
# Environment: JOBS (parallel builds and tests, default nproc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Quiet sub-makes: this script is often started from make.
unset MAKEFLAGS MAKELEVEL MFLAGS
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win32 win64)

toolchain_of() {
    case "$1" in
    win32) echo "$root/cmake/toolchain-i686-w64-mingw32.cmake" ;;
    win64) echo "$root/cmake/toolchain-x86_64-w64-mingw32.cmake" ;;
    *) echo "test-windows: unknown target '$1' (win32 or win64)" >&2; exit 2 ;;
    esac
}

for target in "${targets[@]}"; do
    echo "test-windows: building $target"
    cmake -S . -B "build-$target" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$(toolchain_of "$target")" >/dev/null
    cmake --build "build-$target" -j "$jobs"
done

# Everything below runs in its own Wine prefix and X server, both stopped on every way out.
state=$(mktemp -d "${TMPDIR:-/tmp}/test-windows.XXXXXX")
xvfb_pid=""
export WINEPREFIX="$root/build-${targets[0]}/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a fresh prefix: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>"$state/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$state/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$state/display" ] || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$state/display")"

echo "test-windows: fresh Wine prefix in $WINEPREFIX (display $DISPLAY)"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# A persistent wineserver keeps every test from paying for a Wine start-up. The first program
# starts Wine's background services; they must not inherit ctest's output pipes, or ctest would
# wait for them, so they are started here with the standard streams closed.
wineserver -p </dev/null >/dev/null 2>"$state/wineserver.log" || { cat "$state/wineserver.log" >&2; exit 1; }
wineboot -i </dev/null >"$state/wineboot.log" 2>&1 || { cat "$state/wineboot.log" >&2; exit 1; }
# There is no window manager on Xvfb. Windows left to one would make Wine wait two seconds for the
# manager's answer on every hide, so the tests' windows are unmanaged; the demo's stays managed,
# since its test closes it through the window manager protocol.
x11='HKCU\Software\Wine\X11 Driver'
demo_x11='HKCU\Software\Wine\AppDefaults\hough_circles_demo.exe\X11 Driver'
wine reg add "$x11" /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wine reg add "$demo_x11" /v Managed /t REG_SZ /d Y /f </dev/null >/dev/null 2>&1
# A program that crashes prints Wine's backtrace and ends, instead of waiting on a crash dialog
# until the test's time runs out.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
# Wine's desktop process inherits the streams of the program that starts it and runs for as long as
# programs use the desktop: the keeper starts it here, with the streams closed, and holds it open.
wine "build-${targets[0]}/tests/windows/desktop_keeper.exe" "$state/desktop-ready" </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do
    [ -e "$state/desktop-ready" ] && break
    sleep 0.1
done
[ -e "$state/desktop-ready" ] || { echo "test-windows: the desktop keeper did not start" >&2; exit 1; }

status=0
for target in "${targets[@]}"; do
    echo "test-windows: running the $target tests under Wine"
    (cd "build-$target" && ctest --output-on-failure --timeout 300 -j "$jobs") || status=1
done
exit $status
