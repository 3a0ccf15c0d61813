#!/usr/bin/env bash
# The README's first command on a fresh machine: a bare Debian 12 made
# with debootstrap in build-fresh/, holding this checkout's files. The
# command must set up, build and run one round there, and leave out what
# only the tests need: the cross toolchain, clang, valgrind and qemu.
# The bare system is made of this machine's own release, from the mirror
# and through the proxy that this machine's apt uses; a user who is not
# root runs what needs root through sudo.
set -euo pipefail
top=$PWD
fresh=$top/build-fresh
root=$fresh/root

command=$(awk '/^On a fresh Debian 12 machine:/ { found = 1 }
    found && /^    scripts\// { sub(/^ +/, ""); print; exit }' README.md)
if [ -z "$command" ]; then
    echo "fresh machine: no first command found in README.md" >&2
    exit 1
fi
# debootstrap, the mounts and chroot need root, and so does removing the
# tree they leave, owned by root.
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
        echo "fresh machine: debootstrap and chroot need root, or sudo to run them" >&2
        exit 1
    fi
    sudo="sudo"
fi

apt_source=$(scripts/apt-release-source.sh)
mirror=$(sed -n 's/^mirror //p' <<< "$apt_source")
suite=$(sed -n 's/^suite //p' <<< "$apt_source")
proxy=$(sed -n 's/^proxy //p' <<< "$apt_source")
scheme=${mirror%%:*}
# sudo clears the environment: the proxy is handed to debootstrap by name.
proxy_environment=()
if [ -n "$proxy" ]; then
    proxy_environment=("${scheme}_proxy=$proxy")
fi

cleanup() {
    if mountpoint -q "$root/proc"; then
        $sudo umount "$root/proc"
    fi
}
trap cleanup EXIT

cleanup
$sudo rm -rf "$fresh"
mkdir -p "$fresh"
echo "fresh machine: Debian $suite"
$sudo env "${proxy_environment[@]}" debootstrap --variant=minbase "$suite" "$root" "$mirror" \
    > "$fresh/debootstrap.log" 2>&1 ||
    { tail -n 30 "$fresh/debootstrap.log"; exit 1; }
# This machine's name service; for apt, the release the system is made of
# and nothing else, from the same mirror through the same proxy.
$sudo cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "deb $mirror $suite main" | $sudo tee "$root/etc/apt/sources.list" > /dev/null
if [ -n "$proxy" ]; then
    echo "Acquire::$scheme::Proxy \"$proxy\";" |
        $sudo tee "$root/etc/apt/apt.conf.d/01proxy" > /dev/null
fi
$sudo mkdir -p "$root/root/src"
git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf - | $sudo tar -xf - -C "$root/root/src"
$sudo mount -t proc proc "$root/proc"

echo "fresh machine: $command"
$sudo chroot "$root" /bin/bash -c "cd /root/src && $command" > "$fresh/first-command.log" 2>&1 ||
    { tail -n 40 "$fresh/first-command.log"; exit 1; }
if ! grep -q '^round 1: completed, 38 responses, record uploaded$' "$fresh/first-command.log"; then
    echo "fresh machine: the first command polled no complete round" >&2
    tail -n 20 "$fresh/first-command.log"
    exit 1
fi

status=0
for tool in arm-linux-gnueabihf-g++ clang valgrind qemu-arm; do
    if $sudo chroot "$root" /bin/bash -c "command -v $tool" > /dev/null; then
        echo "fresh machine: the first command installed $tool, which only the tests need" >&2
        status=1
    fi
done
if $sudo chroot "$root" dpkg --print-foreign-architectures | grep -q .; then
    echo "fresh machine: the first command added a foreign architecture" >&2
    status=1
fi
exit $status
