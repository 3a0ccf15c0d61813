#!/usr/bin/env bash
# The ARM build takes its libraries from Debian's armhf packages, installed
# beside the build machine's own (multiarch).
set -euo pipefail
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    dpkg --add-architecture armhf
fi
