#!/usr/bin/env bash
# Builds a second tree, build-sanitize/, with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the parser and fuzz tests (CTest label "sanitize") there. Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKR_SANITIZE=ON -DKR_BUILD_BENCH=OFF -DKR_TESTS_LABEL=sanitize "$@"
cmake --build build-sanitize --parallel "$(nproc)" --target kr_tests
cd build-sanitize
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -L sanitize
