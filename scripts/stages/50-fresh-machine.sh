#!/usr/bin/env bash
# The README's first command on a fresh machine: a bare Debian 12 made
# with debootstrap in build-fresh/, holding this checkout's files. The
# command must set up, build and run one round there, and leave out what
# only the tests need: the cross toolchain, clang, valgrind and qemu.
# The bare system is made of this machine's own release, from the mirror
# and through the proxy that this machine's apt uses; a user who is not
# root runs what needs root through sudo. However the stage ends, the bare
# system is unmounted and removed, and the logs beside it stay.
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

# What is mounted in the bare system, innermost first.
mounts_in_root() {
    local target
    findmnt --raw --noheadings --output TARGET | while read -r target; do
        target=$(printf '%b' "$target")
        case $target in
            "$root" | "$root"/*) echo "$target" ;;
        esac
    done | sort -r
}

# Unmounts what is mounted in the bare system, then removes it: 1.3 GB,
# root's, which a user who is not root could not remove. Nothing is
# removed while anything is still mounted there, and rm keeps to the bare
# system's own file system all the same.
remove_root() {
    local mounts mount
    mounts=$(mounts_in_root)
    while read -r mount; do
        [ -z "$mount" ] || $sudo umount "$mount" || true
    done <<< "$mounts"
    if ! mounts=$(mounts_in_root) || [ -n "$mounts" ]; then
        echo "fresh machine: still mounted in the bare system, which is left in place:" \
            "${mounts//$'\n'/ }" >&2
        return 1
    fi
    $sudo rm -rf --one-file-system "$root"
}

finish() {
    local status=$?
    remove_root || status=1
    exit "$status"
}

# What an earlier run left, then the stage's own, whether it passes,
# fails or is interrupted. ^C stops the stage even when the command it
# reached carries on as if nothing happened.
remove_root
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
$sudo rm -rf --one-file-system "$fresh"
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
