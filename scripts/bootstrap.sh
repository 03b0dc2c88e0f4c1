#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds into build/.
# Extra arguments go to CMake's configure step (for instance -DKR_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < scripts/packages.txt

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Device access rules for the Stream Deck (installed once; harmless without one).
if [[ -f resources/udev/70-korvestra-streamdeck.rules ]]; then
  dest=/etc/udev/rules.d/70-korvestra-streamdeck.rules
  if ! cmp -s resources/udev/70-korvestra-streamdeck.rules "$dest" 2>/dev/null && [[ -d /etc/udev/rules.d ]]; then
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
    "${sudo[@]}" install -m 0644 resources/udev/70-korvestra-streamdeck.rules "$dest" || true
    command -v udevadm >/dev/null && "${sudo[@]}" udevadm control --reload-rules 2>/dev/null || true
  fi
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build --parallel "$jobs"
