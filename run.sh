#!/usr/bin/env bash
# Set up, build and start Korvestra. Arguments go to the program (a project file to open).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/bootstrap.sh"
if [[ -x "$root/build/app/korvestra" ]]; then
  exec "$root/build/app/korvestra" "$@"
fi
echo "Everything there is has been built; the program itself (app/) is not built yet."
