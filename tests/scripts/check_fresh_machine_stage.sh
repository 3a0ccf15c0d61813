#!/bin/sh
# The fresh-machine stage as a user who is not root runs it: every command
# that needs root goes through sudo, debootstrap fetches from the mirror
# this machine's apt uses, through its proxy, and the bare system's apt is
# given that mirror and release alone. sudo, debootstrap, chroot and the
# mounts are stand-ins that record what they are asked; nothing is fetched.
# The stage itself names no mirror.
set -eu
top=$1
here=$(dirname "$0")
. "$here/apt_fixture.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
release=$(machine_codename)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if grep -nE 'https?://' "$top/scripts/stages/50-fresh-machine.sh"; then
    fail "the stage names a mirror"
fi

# A checkout holding what the stage reads.
src=$work/src
mkdir -p "$src/scripts/stages"
cp "$top/README.md" "$src/"
cp "$top/scripts/apt-release-source.sh" "$src/scripts/"
cp "$top/scripts/stages/50-fresh-machine.sh" "$src/scripts/stages/"
git -C "$src" init -q

apt_fixture "$work/apt"
cat > "$fixture/etc/sources.list" <<SOURCES
deb http://mirror.invalid/debian $release main
deb http://mirror.invalid/debian $release-updates main
deb http://security.invalid/debian-security $release-security main
SOURCES
apt_fixture_lists http://mirror.invalid/debian "$release" Debian Debian "$release"
apt_fixture_lists http://mirror.invalid/debian "$release-updates" Debian Debian "$release-updates"
apt_fixture_lists http://security.invalid/debian-security "$release-security" Debian Debian-Security \
    "$release-security"
echo 'Acquire::http::Proxy "http://proxy.invalid:3142";' > "$fixture/etc/apt.conf.d/proxy"

# The stand-ins. sudo clears the environment as sudo does, and marks the
# commands it runs; the root commands refuse to run unmarked.
bin=$work/bin
mkdir "$bin"
cat > "$bin/id" <<STUB
#!/bin/sh
[ "\$*" = -u ] && echo 1000 || exec /usr/bin/id "\$@"
STUB
cat > "$bin/sudo" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >> "$work/sudo.log"
exec env -i PATH="\$PATH" AS_ROOT=1 "\$@"
STUB
root_only() {
    cat > "$bin/$1" <<STUB
#!/bin/sh
if [ "\${AS_ROOT:-}" != 1 ]; then
    echo "$1 \$*" >> "$work/without-sudo.log"
    exit 1
fi
$2
STUB
}
# debootstrap --variant=minbase SUITE TARGET MIRROR
root_only debootstrap "echo \"http_proxy=\${http_proxy:-} \$*\" >> '$work/debootstrap.log'
mkdir -p \"\$3/etc/apt/apt.conf.d\" \"\$3/proc\" \"\$3/root\""
root_only chroot "case \$* in
    *'cd /root/src'*) echo 'round 1: completed, 38 responses, record uploaded' ;;
    *'command -v'*) exit 1 ;;
esac"
root_only mount "touch '$work/mounted'"
root_only umount "rm '$work/mounted'"
cat > "$bin/mountpoint" <<STUB
#!/bin/sh
[ -e "$work/mounted" ]
STUB
chmod +x "$bin"/*

if ! output=$(cd "$src" && PATH=$bin:$PATH bash scripts/stages/50-fresh-machine.sh 2>&1); then
    fail "the stage failed as a user who is not root:
$output"
fi

fresh=$src/build-fresh
root=$fresh/root
if [ -e "$work/without-sudo.log" ]; then
    fail "root commands run without sudo:
$(cat "$work/without-sudo.log")"
fi
# The commands that write into the bare system or remove it.
for call in "rm -rf $fresh" "mkdir -p $root/root/src" "tar -xf - -C $root/root/src" \
    "cp /etc/resolv.conf $root/etc/resolv.conf" "tee $root/etc/apt/sources.list" \
    "mount -t proc proc $root/proc" "umount $root/proc"; do
    grep -qxF "$call" "$work/sudo.log" 2>/dev/null || fail "not run through sudo: $call"
done
[ ! -e "$work/mounted" ] || fail "proc left mounted"

expected="http_proxy=http://proxy.invalid:3142 --variant=minbase $release $root http://mirror.invalid/debian/"
[ "$(cat "$work/debootstrap.log" 2>/dev/null)" = "$expected" ] ||
    fail "debootstrap was run as
$(cat "$work/debootstrap.log" 2>/dev/null)
expected
$expected"
[ "$(cat "$root/etc/apt/sources.list" 2>/dev/null)" = "deb http://mirror.invalid/debian/ $release main" ] ||
    fail "the bare system's sources: $(cat "$root/etc/apt/sources.list" 2>/dev/null)"
grep -qxF 'Acquire::http::Proxy "http://proxy.invalid:3142";' "$root"/etc/apt/apt.conf.d/* 2>/dev/null ||
    fail "the bare system's apt has no proxy"
[ -f "$root/root/src/README.md" ] || fail "the checkout was not copied into the bare system"

[ "$failures" -eq 0 ]
