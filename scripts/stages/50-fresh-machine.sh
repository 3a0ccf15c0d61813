#!/usr/bin/env bash
# The README's first command on a fresh machine: a bare Debian 12 made
# with debootstrap in build-fresh/, holding this checkout's files. The
# command must set up, build and run one round there, and leave out what
# only the tests need: the cross toolchain, clang, valgrind and qemu.
set -euo pipefail
top=$PWD
root=$top/build-fresh/root
mirror=http://deb.debian.org/debian

command=$(awk '/^On a fresh Debian 12 machine:/ { found = 1 }
    found && /^    scripts\// { sub(/^ +/, ""); print; exit }' README.md)
if [ -z "$command" ]; then
    echo "fresh machine: no first command found in README.md" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh machine: debootstrap and chroot need root" >&2
    exit 1
fi

cleanup() {
    if mountpoint -q "$root/proc"; then
        umount "$root/proc"
    fi
}
trap cleanup EXIT

cleanup
rm -rf "$top/build-fresh"
mkdir -p "$top/build-fresh"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$top/build-fresh/debootstrap.log" 2>&1 ||
    { tail -n 30 "$top/build-fresh/debootstrap.log"; exit 1; }
# The same mirrors and name service as this machine's.
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    rm -f "$root/etc/apt/sources.list"
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
mkdir -p "$root/root/src"
git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf - | tar -xf - -C "$root/root/src"
mount -t proc proc "$root/proc"

echo "fresh machine: $command"
chroot "$root" /bin/bash -c "cd /root/src && $command" > "$top/build-fresh/first-command.log" 2>&1 ||
    { tail -n 40 "$top/build-fresh/first-command.log"; exit 1; }
if ! grep -q '^round 1: completed, 38 responses, record uploaded$' "$top/build-fresh/first-command.log"; then
    echo "fresh machine: the first command polled no complete round" >&2
    tail -n 20 "$top/build-fresh/first-command.log"
    exit 1
fi

status=0
for tool in arm-linux-gnueabihf-g++ clang valgrind qemu-arm; do
    if chroot "$root" /bin/bash -c "command -v $tool" > /dev/null; then
        echo "fresh machine: the first command installed $tool, which only the tests need" >&2
        status=1
    fi
done
if chroot "$root" dpkg --print-foreign-architectures | grep -q .; then
    echo "fresh machine: the first command added a foreign architecture" >&2
    status=1
fi
exit $status
