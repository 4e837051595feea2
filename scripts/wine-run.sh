#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest: the emulator of the cross builds.
# Under load, Wine now and then fails to start a program at all: its loader falls back to start.exe,
# which prints "Application could not be started, ..." and returns 1 before any of the program ran.
# Such a start is tried again, up to three times; every other result, failures included, is the
# program's own and passes through unchanged.
set -uo pipefail
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
    wine "$@" | tee "$out"
    status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ] || ! head -n 1 "$out" | grep -q '^Application could not be started'; then
        exit "$status"
    fi
    echo "wine-run: Wine did not start $1 (attempt $attempt of 3)" >&2
    sleep 1
done
exit "$status"
