#!/usr/bin/env bash
# Builds the program's screenshot tests, runs them under Xvfb and gathers every
# picture into one folder by language (screens, tabs, dialogs, each menu open
# over the main window, an alert over it):
#   build/screenshots-all/en/*.png, build/screenshots-all/ja/*.png
#   scripts/screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc)}

if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "screenshots need xvfb-run and Xvfb (scripts/install-deps.sh installs them)" >&2
  exit 1
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target test_shell test_screens
# The outer tests start the inner runs on X servers of their own; each keeps its
# shots in a folder of its own below build/tests.
(cd "$build" && ctest -j "$jobs" --output-on-failure -R 'Screenshots\.')

out="$build/screenshots-all"
rm -rf "$out"
mkdir -p "$out/en" "$out/ja"
count=0
for folder in "$build"/tests/screenshots-*/; do
  for png in "$folder"*.png; do
    [ -e "$png" ] || continue
    name=$(basename "$png" .png)
    case "$name" in
      *-en) cp "$png" "$out/en/${name%-en}.png" ;;
      *-ja) cp "$png" "$out/ja/${name%-ja}.png" ;;
      *) echo "screenshot without a language: $png" >&2; exit 1 ;;
    esac
    count=$((count + 1))
  done
done
if [ "$count" -eq 0 ]; then
  echo "no screenshots were taken (did the tests skip?)" >&2
  exit 1
fi
echo "$count screenshots in $out"
