#!/usr/bin/env bash
# Set up, build and run every test. Arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/bootstrap.sh" "$@"
cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
