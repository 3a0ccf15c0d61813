#!/usr/bin/env bash
# Installs Debian's packages from the lists in scripts/packages/: all of
# them, or only the lists named, e.g. `scripts/install-deps.sh build` for
# building and running alone. A list's preparation, such as adding a
# foreign architecture, is the script of its name in scripts/setup.d/.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=("$@")
if [ ${#lists[@]} -eq 0 ]; then
    for file in scripts/packages/*.txt; do
        lists+=("$(basename "$file" .txt)")
    done
fi
for list in "${lists[@]}"; do
    if [ ! -f "scripts/packages/$list.txt" ]; then
        echo "install-deps.sh: no package list \"$list\"; the lists are:" \
            $(basename -s .txt scripts/packages/*.txt) >&2
        exit 2
    fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

for list in "${lists[@]}"; do
    if [ -f "scripts/setup.d/$list.sh" ]; then
        $sudo bash "scripts/setup.d/$list.sh"
    fi
done
$sudo apt-get update
mapfile -t packages < <(for list in "${lists[@]}"; do cat "scripts/packages/$list.txt"; done |
    sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
