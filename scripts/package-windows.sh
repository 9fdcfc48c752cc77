#!/usr/bin/env bash
# Makes the Windows release in dist/:
#   pindlewick-VERSION-win64.zip   the 64-bit programs and README.txt in one folder
#   pindlewick-VERSION-win32.zip   the 32-bit ones, likewise
#   pindlewick-VERSION-setup.exe   one NSIS installer for both: the 64-bit
#                                  programs on 64-bit Windows, the 32-bit ones
#                                  on 32-bit Windows; Program Files, the Start
#                                  menu, an uninstaller
# Builds what is missing first (the Windows libraries, the windows and
# windows32 presets) and installs the programs stripped through the builds'
# install rules, so each program those rules name is packaged. Running it
# again remakes the three files.
#
#   package-windows.sh [--check]
#
# --check then installs the installer silently under Wine, once in a 64-bit
# prefix (build/package-windows-wine) and once in a 32-bit one
# (build/package-windows-wine32): checks that each got its own architecture's
# files and the shortcuts, runs the installed pindlewick-cli.exe --help,
# uninstalls silently and checks that nothing is left.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly stage_root=build/package-windows
readonly jobs=${PINDLEWICK_JOBS:-2}

check=false
case ${1:-} in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

version=$(sed -n 's/^project(Pindlewick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ -z $version ]]; then
  echo "no project(Pindlewick VERSION ...) in CMakeLists.txt" >&2
  exit 1
fi
readonly setup=pindlewick-$version-setup.exe

rm -rf "$stage_root"
mkdir -p dist
rm -f "dist/$setup"

# Builds one architecture's programs and stages them, with their README, in
# $stage_root/NAME; then zips that folder into dist/NAME.zip.
#   stage_architecture DEPS_ARCH PRESET BITS
stage_architecture() {
  local arch=$1 preset=$2 bits=$3
  local build=build/$preset name=pindlewick-$version-win$bits
  local stage=$stage_root/$name
  bash scripts/windows-deps.sh "$arch"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"

  cmake --install "$build" --prefix "$stage_root/install$bits" --strip >/dev/null
  mkdir -p "$stage"
  cp "$stage_root/install$bits"/bin/*.exe "$stage/"
  # A program built without an install rule would be missing from the release.
  local built
  for built in "$build"/app/*/*.exe; do
    if [[ ! -f $stage/$(basename "$built") ]]; then
      echo "$built has no install rule: add install(TARGETS ...) to its CMakeLists.txt" >&2
      exit 1
    fi
  done

  # Lines marked @window@ speak of the window: kept when it is built. Notepad
  # on every Windows 10 reads UTF-8 with a byte-order mark and CRLF lines.
  local window_lines='/^@window@/d'
  if [[ -f $stage/pindlewick.exe ]]; then window_lines='s/^@window@//'; fi
  {
    printf '\xef\xbb\xbf'
    sed -e "$window_lines" -e "s/@VERSION@/$version/" -e "s/@BITS@/$bits/g" -e 's/$/\r/' data/windows/README.txt
  } >"$stage/README.txt"

  rm -f "dist/$name.zip"
  (cd "$stage_root" && cmake -E tar cf "$OLDPWD/dist/$name.zip" --format=zip "$name")
  echo "== $name: $(cd "$stage" && echo *)" >&2
}

stage_architecture x86_64 windows 64
stage_architecture i686 windows32 32
readonly stage64=$stage_root/pindlewick-$version-win64 stage32=$stage_root/pindlewick-$version-win32

# One installer holds both: they must offer the same programs.
if [[ $(cd "$stage64" && echo *) != $(cd "$stage32" && echo *) ]]; then
  echo "the 64- and 32-bit builds hold different programs" >&2
  exit 1
fi
nsis_defines=(-DVERSION="$version" -DSTAGE64="$PWD/$stage64" -DSTAGE32="$PWD/$stage32" -DOUTFILE="$PWD/dist/$setup")
if [[ -f $stage64/pindlewick.exe ]]; then
  nsis_defines+=(-DWITH_WINDOW)
fi
makensis -V2 -INPUTCHARSET UTF8 "${nsis_defines[@]}" data/windows/pindlewick.nsi
ls -l "dist/pindlewick-$version-win64.zip" "dist/pindlewick-$version-win32.zip" "dist/$setup" >&2

# --- checking the installer under Wine ---------------------------------------

fail() {
  echo "installer check ($WINEARCH): $*" >&2
  exit 1
}

# Installs, checks and uninstalls in a Wine prefix of the given architecture,
# whose programs must be the stage's.
#   check_installer WINEARCH LOADER PREFIX STAGE
check_installer() (
  export WINEARCH=$1 WINEPREFIX=$PWD/$3 WINEDEBUG=-all
  local wine=/usr/lib/wine/$2 stage=$4 server=/usr/lib/wine/wineserver
  # No offers to install .NET or the HTML engine, and no menu entries made
  # on this machine for the Start menu's shortcuts.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  local drive=$WINEPREFIX/drive_c
  local folder="$drive/Program Files/Pindlewick"
  local menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Pindlewick"

  # What an earlier, failed check left there must not pass for this install.
  rm -rf "$folder" "$menu"
  echo "== installing under Wine ($WINEARCH, $WINEPREFIX)" >&2
  "$wine" "dist/$setup" /S 2>/dev/null || fail "the installer failed"
  "$server" -w
  local file
  for file in "$stage"/*; do
    cmp -s "$file" "$folder/$(basename "$file")" || fail "$(basename "$file") not installed from $stage"
  done
  [[ -f $folder/Uninstall.exe ]] || fail "no uninstaller"
  [[ -f "$menu/Pindlewick 命令行.lnk" ]] || fail "no Start-menu entry for the command line"
  if [[ -f $stage/pindlewick.exe && ! -f $menu/Pindlewick.lnk ]]; then
    fail "no Start-menu entry for the window"
  fi
  local help
  if ! help=$("$wine" 'C:\Program Files\Pindlewick\pindlewick-cli.exe' --help 2>&1) ||
    [[ $help != "usage: pindlewick-cli "* ]]; then
    fail "the installed pindlewick-cli.exe --help did not run"
  fi

  echo "== uninstalling under Wine ($WINEARCH)" >&2
  # The uninstaller runs from a copy of itself: wait for the server's programs.
  "$wine" 'C:\Program Files\Pindlewick\Uninstall.exe' /S 2>/dev/null || fail "the uninstaller failed"
  "$server" -w
  [[ ! -e $folder ]] || fail "the uninstaller left $folder"
  [[ ! -e $menu ]] || fail "the uninstaller left the Start-menu folder"
  echo "== installer check passed ($WINEARCH): $(cd "$stage" && echo *) installed, --help ran, uninstalled" >&2
)

if $check; then
  check_installer win64 wine64 build/package-windows-wine "$stage64"
  check_installer win32 wine build/package-windows-wine32 "$stage32"
fi
