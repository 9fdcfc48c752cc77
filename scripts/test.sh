#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the whole suite again
# under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer (without the Qt window, which it cannot see into), then a
# bounded run of every fuzzer, then the Windows build with its tests under
# Wine (the first run cross-builds libcurl and PCRE2, a few minutes), then the
# 32-bit Windows build with the suites 32 bits can break under 32-bit Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh programs tests windows

# The tests' servers are all on loopback, and requests follow the
# environment's proxy: a proxy set for this machine must not stand between.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}" NO_PROXY="127.0.0.1,localhost${NO_PROXY:+,$NO_PROXY}"

summary=$(mktemp)
# A login kept in the real profile must never reach a test, nor a test's
# login the real profile.
profile=$(mktemp -d)
deps32_pid=
cleanup() {
  if [[ -n $deps32_pid ]]; then kill -- "-$deps32_pid" 2>/dev/null || true; fi
  rm -rf "$summary" "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile

for preset in dev asan tsan; do
  echo "== tests: $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" | tee -a "$summary"
done

# The 32-bit Windows libraries build meanwhile, in a session of their own:
# the fuzzers run for a set time, so that stage ends no later for it. The log
# stays in build/; a failure fails the script at the 32-bit stage.
mkdir -p build
deps32_log=build/windows32-deps.log
setsid bash scripts/windows-deps.sh i686 >"$deps32_log" 2>&1 &
deps32_pid=$!

bash scripts/fuzz.sh | tee -a "$summary"

echo "== tests: windows"
bash scripts/windows-deps.sh
cmake --preset windows
cmake --build --preset windows
ctest --preset windows | tee -a "$summary"

# 32-bit Windows, within the budget of the whole script (35 minutes on a fresh
# 2-core machine): the stage builds its own libraries and all its code again,
# so it runs the suites where 32 bits differ from 64 and skips the rest, which
# the 64-bit stage runs on the same sources. text_tests: code page and sizes
# through the 32-bit Windows API; download_tests: offsets, sizes and ranges
# past 2 and 4 GiB (sparse files), the local file's positioned writes;
# media_tests: the remuxer's 64-bit offsets (co64, fragments past 4 GiB);
# programs_under_wine: the command line end to end (the parse service, the
# site with its signed requests, DASH merged, a bangumi season, Ctrl-C, several
# connections, so libcurl with Schannel, the site's CNG digest and JSON all
# run in 32 bits) and the window (Windows' callbacks, stdcall on 32 bits).
# Not run here: http_tests, site_tests, app_tests. Measured without ccache on
# a shared 2-core machine: the libraries 82 s, this subset 112 s to build and
# 58 s to run; the whole build 185 s and its tests 97 s, about as long as the
# 64-bit stage's, which would pass the budget.
echo "== tests: windows32"
if ! wait "$deps32_pid"; then
  deps32_pid=
  cat "$deps32_log" >&2
  echo "the 32-bit Windows libraries failed to build (log: $deps32_log)" >&2
  exit 1
fi
deps32_pid=
tail -n 1 "$deps32_log"
cmake --preset windows32
cmake --build --preset windows32 --target text_tests download_tests media_tests \
  pindlewick-cli console_probe site_media_tool win32_window_tests
ctest --preset windows32 -L '^(text_tests|download_tests|media_tests|programs_under_wine)$' | tee -a "$summary"

# One closing line for every preset's tests and every fuzzer together. A
# failure above has already ended the script. CTest counts a skipped test
# among those that did not fail; the closing line tells them apart.
run=$(sed -nE 's/.*tests passed, 0 tests failed out of ([0-9]+)$/\1/p; s/^fuzzing: ([0-9]+) passed.*/\1/p' "$summary" |
  awk '{ total += $1 } END { print total }')
skipped=$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' "$summary" || true)
echo "all: $((run - skipped)) passed, $skipped skipped, 0 failed"
