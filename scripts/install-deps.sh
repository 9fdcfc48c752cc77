#!/usr/bin/env bash
# Installs the Debian packages of the named groups, skipping those already
# present. Works as root on a fresh Debian 12 machine, or through sudo elsewhere.
#
#   install-deps.sh [GROUP...]   (default: programs tests)
#
#   programs  what building and running pindlewick and pindlewick-cli needs
#   tests     the tests, benchmarks, fuzzers and screenshots on top of that
#   windows   cross-building the Windows programs (64- and 32-bit), running
#             them under Wine and packaging them; enables Debian's i386
#             architecture for the 32-bit Wine
set -euo pipefail

PROGRAM_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # core libraries
  libcurl4-openssl-dev libicu-dev libpcre2-dev
  # the video site's answers (JSON) and request signature (MD5 from libcrypto)
  nlohmann-json3-dev libssl-dev
  # the login's QR code
  libqrencode-dev
  # the window, and a font that shows its Chinese texts
  qt6-base-dev fonts-wqy-microhei
)

TEST_PACKAGES=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # fuzzing: clang with libFuzzer and its FuzzedDataProvider
  clang libclang-rt-14-dev
  # fixture servers used by the HTTP and download tests
  nginx-light tinyproxy openssl curl
  # prlimit, which runs the command line under a file-size limit in its tests
  util-linux
  # peers and peak memory of the benchmark command (aria2c: the peers' helper
  # with several connections)
  wget aria2 time
  # the remuxer's test inputs, made at test time, and its packet comparison
  ffmpeg
  # reading back the QR code the terminal and the windows draw
  zbar-tools
)

WINDOWS_PACKAGES=(
  # the cross compilers with std::thread (posix thread model), for 64- and
  # 32-bit Windows, and their tools
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  # fetching and unpacking Debian's sources of libcurl, PCRE2 and libqrencode
  dpkg-dev
  # running the Windows programs and tests, 64- and 32-bit (wine32 is an
  # i386 package: see WINDOWS_ARCHITECTURES)
  wine64 wine32:i386
  # the Windows installer (scripts/package-windows.sh)
  nsis
  # the window's icon, made from the PNGs
  icoutils
  # the window's tests and pictures under Wine: an X server without a screen,
  # and ImageMagick's import for the pictures
  xvfb imagemagick
)

# Architectures a group's packages come from besides the machine's own.
WINDOWS_ARCHITECTURES=(i386)

groups=("$@")
if ((${#groups[@]} == 0)); then
  groups=(programs tests)
fi

wanted=()
architectures=()
for group in "${groups[@]}"; do
  case $group in
    programs) wanted+=("${PROGRAM_PACKAGES[@]}") ;;
    tests) wanted+=("${TEST_PACKAGES[@]}") ;;
    windows)
      wanted+=("${WINDOWS_PACKAGES[@]}")
      architectures+=("${WINDOWS_ARCHITECTURES[@]}")
      ;;
    *)
      echo "unknown group: $group (programs, tests or windows)" >&2
      exit 2
      ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ((EUID == 0)); then
  as_root=()
else
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture needs that architecture enabled first;
# the update below then reads its lists.
for architecture in "${architectures[@]}"; do
  if [[ $architecture != "$(dpkg --print-architecture)" ]] &&
    ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${as_root[@]}" dpkg --add-architecture "$architecture"
  fi
done
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
