#!/usr/bin/env bash
# Set up, build and start Korvestra. Arguments go to the program (a project file to open).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/bootstrap.sh"
exec "$root/build/app/korvestra" "$@"
