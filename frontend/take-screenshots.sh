#!/usr/bin/env bash
# Saves screenshots of the compile window on a virtual X server (Xvfb), for anyone to look at:
#   idle.png, running.png, running-no-fraction.png, cancelled-screen.png  - the window with a held
#       stand-in compilation (bankcompiler_snapshot), plus geometry.txt with the measured layout;
#   program-idle.png        - the real bankcompiler started without a file;
#   program-with-bank.png   - the real bankcompiler 0.4 s after it was started with a bank file (default:
#       the demo bank, compiled in a temporary copy of its folder).
# Usage: frontend/take-screenshots.sh [BUILD_DIR [OUTPUT_DIR [BANK_FILE]]]
# Not part of the test suite. Needs Xvfb (Debian package xvfb).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/screenshots}")
bank=$(realpath -m "${3:-$root/examples/demo/demo.vtb}")

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is missing; install it with: apt-get install xvfb" >&2
  exit 1
fi
if ! cmake --build "$build" --target bankcompiler bankcompiler_snapshot >/dev/null; then
  echo "build failed; using the programs already built" >&2
fi
for binary in bankcompiler bankcompiler_snapshot; do
  [[ -x "$build/bin/$binary" ]] || { echo "$build/bin/$binary is missing" >&2; exit 1; }
done
mkdir -p "$output"

display=""
for number in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$number && ! -e /tmp/.X$number-lock ]]; then
    display=$number
    break
  fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
program=""
cleanup() {
  [[ -n "$program" ]] && kill "$program" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  if [[ -n "${scratch:-}" ]]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
# Sanitizer builds: leaks inside Qt at exit are not what this script is about.
export ASAN_OPTIONS=detect_leaks=0

"$build/bin/bankcompiler_snapshot" "$output"
# The layout the window must show on a real X server.
expected="window-content 332 400
content 0 0 332 400 visible
label 16 32 296 24 visible
browse 24 72 128 88 visible
cancel 176 72 128 88 hidden
bar 24 176 280 180 visible"
if [[ "$(sed -n '3,8p' "$output/geometry.txt")" == "$expected" ]]; then
  echo "layout as designed"
else
  echo "layout differs from the design; see $output/geometry.txt" >&2
  layout_differs=1
fi

"$build/bin/bankcompiler" &
program=$!
sleep 1.5
"$build/bin/bankcompiler_snapshot" --screen "$output/program-idle.png"
# A second launch must leave the first alone and end at once.
if timeout 10 "$build/bin/bankcompiler" "$bank"; then
  echo "second launch ended at once, as it should"
else
  echo "second launch did not end cleanly" >&2
fi
kill "$program"; wait "$program" 2>/dev/null || true
program=""

if [[ -f "$bank" ]]; then
  # Compiled in a copy of its folder: the outputs and reports never land in the work tree.
  scratch=$(mktemp -d)
  cp -r "$(dirname "$bank")/." "$scratch/"
  "$build/bin/bankcompiler" "$scratch/$(basename "$bank")" &
  program=$!
  sleep 0.4
  "$build/bin/bankcompiler_snapshot" --screen "$output/program-with-bank.png"
  kill "$program"; wait "$program" 2>/dev/null || true
  program=""
  rm -rf "$scratch"
fi
echo "screenshots in $output"
exit "${layout_differs:-0}"
