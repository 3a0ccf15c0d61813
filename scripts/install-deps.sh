#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libjsoncpp-dev libyaml-cpp-dev libboost-dev libboost-date-time-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
