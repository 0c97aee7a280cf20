#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test --windows
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWIREPROBE_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

# The unit and window tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; a leak fails a test like any other fault. Only
# their programs are built in that tree: the target fast_tests, which each
# test folder fills as it labels its tests.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIREPROBE_TESTS=ON \
  -DWIREPROBE_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs" --target fast_tests
ASAN_OPTIONS=detect_leaks=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/robust/lsan-suppressions.txt:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L '^(unit|window)$' --output-on-failure -j "$jobs" --timeout 900

# The Windows edition: both architectures built with their test programs and
# checked (PE type, system DLLs only); the 64-bit tests run under Wine, each in
# the Wine sandbox (the 32-bit ones cannot run on this machine). The
# wineserver that the tests kept up is stopped at the end, inside the sandbox.
scripts/build-windows --tests
status=0
ctest --test-dir build-win64 --output-on-failure -j "$jobs" --timeout 600 || status=$?
scripts/wine-sandbox --prefix "$PWD/build-win64/wine-prefix" --stop
exit "$status"
