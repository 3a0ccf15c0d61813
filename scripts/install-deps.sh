#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages: the
# lists in scripts/packages/, after the preparations in scripts/setup.d/
# (such as adding a foreign architecture).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

for step in scripts/setup.d/*.sh; do
    [ -e "$step" ] || continue
    $sudo bash "$step"
done
$sudo apt-get update
mapfile -t packages < <(cat scripts/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
