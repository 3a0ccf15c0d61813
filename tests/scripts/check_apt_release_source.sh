#!/bin/sh
# scripts/apt-release-source.sh finds, among all the repositories a
# machine's apt knows, the Debian repository of the machine's own release
# (its main one: not its updates or security ones, not another release's,
# not another vendor's of the same codename, not one for another
# architecture), and the proxy apt reaches it through.
set -eu
script=$1
here=$(dirname "$0")
. "$here/apt_fixture.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
apt_fixture "$work/apt"
release=$(machine_codename)

# Listed before the release's own repository, so that a first match is wrong.
cat > "$fixture/etc/sources.list" <<SOURCES
deb http://vendor.invalid/debian $release main
deb http://security.invalid/debian-security $release-security main
deb http://older.invalid/debian oldoldstable main
deb [arch=armhf] http://ports.invalid/debian $release main
SOURCES
apt_fixture_lists http://vendor.invalid/debian "$release" Vendor Vendor "$release"
apt_fixture_lists http://security.invalid/debian-security "$release-security" Debian Debian-Security "$release-security"
apt_fixture_lists http://older.invalid/debian oldoldstable Debian Debian not-this-release
apt_fixture_lists http://ports.invalid/debian "$release" Debian Debian "$release" armhf
# The release's repository under a suite name: its codename is in its Release file.
cat > "$fixture/etc/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: http://mirror.invalid/debian
Suites: $release-updates stable
Components: main contrib
SOURCES
apt_fixture_lists http://mirror.invalid/debian "$release-updates" Debian Debian "$release-updates"
apt_fixture_lists http://mirror.invalid/debian stable Debian Debian "$release"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# CASE APT_CONFIGURATION HTTP_PROXY_ENVIRONMENT EXPECTED_PROXY
expect_source() {
    printf '%s\n' "$2" > "$fixture/etc/apt.conf.d/proxy"
    expected=$(printf 'mirror http://mirror.invalid/debian/\nsuite %s\n' "$release"
        [ -z "$4" ] || printf 'proxy %s\n' "$4")
    if ! actual=$(env ${3:+http_proxy=$3} bash "$script" 2>&1); then
        fail "$1: failed: $actual"
    elif [ "$actual" != "$expected" ]; then
        fail "$1: got
$actual
expected
$expected"
    fi
}

expect_source "no proxy" "" "" ""
expect_source "apt's proxy" 'Acquire::http::Proxy "http://proxy.invalid:3142";' "" \
    http://proxy.invalid:3142
expect_source "apt's proxy for the mirror's host" \
    'Acquire::http::Proxy "http://proxy.invalid:3142"; Acquire::http::Proxy::mirror.invalid "http://near.invalid:3128";' \
    "" http://near.invalid:3128
expect_source "no proxy for the mirror's host" \
    'Acquire::http::Proxy "http://proxy.invalid:3142"; Acquire::http::Proxy::mirror.invalid "DIRECT";' \
    "" ""
expect_source "the environment's proxy" "" http://env.invalid:8080 http://env.invalid:8080
expect_source "apt's proxy before the environment's" \
    'Acquire::http::Proxy "http://proxy.invalid:3142";' http://env.invalid:8080 \
    http://proxy.invalid:3142
expect_source "apt told to go direct" 'Acquire::http::Proxy "DIRECT";' http://env.invalid:8080 ""

# Without the release's repository, or before apt has fetched its lists,
# there is nothing to take: say so.
rm "$fixture/lists/mirror.invalid_debian_dists_stable_Release"
if output=$(bash "$script" 2>&1); then
    fail "no repository of the release: succeeded with
$output"
elif ! printf '%s' "$output" | grep -q "$release"; then
    fail "no repository of the release: the message names no release: $output"
fi

[ "$failures" -eq 0 ]
