#!/usr/bin/env bash
# Saves three pictures of the window, drawn offscreen, into FOLDER (default
# build/screenshots): before the click, half way through a download from
# nginx on 127.0.0.1, and after "任务完成。"; then two of a DASH part being
# fetched and merged (7-dash-*.png, 8-dash-*.png), and the login row against
# the fixture site: the QR dialog (11-qr-dialog.png, its code decoded) and a
# window logged in (12-logged-in.png). Then the same moments of the Windows
# window under Wine on an X display of its own (scripts/win32_screenshots.py):
# 4-win32-*.png to 6-win32-*.png, 9-win32-dash-*.png, 10-win32-dash-*.png,
# 13-win32-qr-dialog.png and 14-win32-logged-in.png; and of the 32-bit
# build under 32-bit Wine, the same names with win32-32bit.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build/screenshots}

bash scripts/install-deps.sh programs tests
cmake --preset dev >/dev/null
cmake --build --preset dev --target window_shots >/dev/null

# The program owns its servers and scratch folders. It runs in a session of
# its own with its scratch folders under $work, so a Ctrl-C takes all of it
# down even before its destructors run.
work=$(mktemp -d)
shots_pid=
cleanup() {
  if [[ -n $shots_pid ]]; then kill -- "-$shots_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
TMPDIR=$work setsid ./build/dev/bench/window_shots "$folder" &
shots_pid=$!
wait "$shots_pid"
shots_pid=
echo "  decoded: $(zbarimg --raw -q "$folder/11-qr-dialog.png")"

# The Windows window, cross-built for 64- and 32-bit Windows, in a Wine
# prefix of each build's own: the pictures put every window in one Wine
# desktop, which the test prefix does not want.
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "build/$1/CMakeCache.txt"; }
for preset in windows windows32; do
  case $preset in
    windows) arch=x86_64 tag=win32 ;;
    windows32) arch=i686 tag=win32-32bit ;;
  esac
  bash scripts/windows-deps.sh "$arch"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target win32_window_shots >/dev/null
  python3 -B scripts/win32_screenshots.py "$folder" "$tag" "build/$preset/tests/win32_window_shots.exe" \
    env WINEPREFIX="$PWD/build/$preset/wine-shots" WINEARCH="$(cache_value "$preset" PINDLEWICK_WINE_ARCH)" cmake/wine-run.sh \
    "$(cache_value "$preset" PINDLEWICK_WINESERVER)" "$(cache_value "$preset" PINDLEWICK_WINE)"
done
