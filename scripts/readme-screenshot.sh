#!/usr/bin/env bash
# Takes the README's screenshot: the demo's window (result view) on an Xvfb of its own.
# Usage: scripts/readme-screenshot.sh [BUILD_DIR] [OUTPUT]   (defaults: build docs/screenshot.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
output=${2:-$root/docs/screenshot.png}
mkdir -p "$(dirname "$output")"
work=$(mktemp -d)
trap 'kill "${demo:-}" "${server:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Xvfb picks a free display itself and writes its number once it listens.
Xvfb -displayfd 3 -screen 0 800x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

(cd "$root/data" && DISPLAY=$display exec "$build/app/hough_circles_demo") >/dev/null &
demo=$!
window=$(DISPLAY=$display xdotool search --sync --name '^Hough Line Detection Demo$' | head -n1)
sleep 2  # a few frames, so the labels show measured times
import -display "$display" -window "$window" "$output"
echo "wrote $output"
