#!/usr/bin/env bash
# Where this machine's apt gets the Debian release the machine runs: the
# release's main repository among all that apt knows (not its updates or
# security ones, nor another vendor's), read from apt's lists as
# `apt-get update` left them, and the proxy apt reaches it through.
# Prints, one to a line:
#   mirror URI
#   suite CODENAME
#   proxy URL        (only when apt uses a proxy for the mirror)
set -euo pipefail

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$release" ]; then
    echo "apt-release-source.sh: /etc/os-release names no release codename" >&2
    exit 1
fi
architecture=$(dpkg --print-architecture)

format=$(printf '%s\t' '$(TARGET_OF)' '$(IDENTIFIER)' '$(ORIGIN)' '$(CODENAME)' '$(ARCHITECTURE)' \
    '$(REPO_URI)')
mirror=$(apt-get indextargets --format "$format" |
    awk -F '\t' -v release="$release" -v architecture="$architecture" '
        $1 == "deb" && $2 == "Packages" && $3 == "Debian" && $4 == release &&
        $5 == architecture && mirror == "" { mirror = $6 }
        END { print mirror }')
if [ -z "$mirror" ]; then
    echo "apt-release-source.sh: apt has no lists of Debian $release's main repository" \
        "for $architecture (does apt's sources name it, and has apt-get update run?)" >&2
    exit 1
fi

# apt's proxy for the mirror's host, else its proxy for the scheme, else
# the environment's; DIRECT is none.
scheme=${mirror%%:*}
host=${mirror#*://}
host=${host%%/*}
apt_value() {
    local value=""
    eval "$(apt-config shell value "$1")"
    echo "$value"
}
proxy=$(apt_value "Acquire::$scheme::Proxy::$host")
if [ -z "$proxy" ]; then
    proxy=$(apt_value "Acquire::$scheme::Proxy")
fi
if [ -z "$proxy" ]; then
    proxy_variable=${scheme}_proxy
    proxy=${!proxy_variable:-}
fi

echo "mirror $mirror"
echo "suite $release"
if [ -n "$proxy" ] && [ "$proxy" != DIRECT ]; then
    echo "proxy $proxy"
fi
