#!/bin/sh
# The fresh-machine stage as a user who is not root runs it: every command
# that needs root goes through sudo, debootstrap fetches from the mirror
# this machine's apt uses, through its proxy, and the bare system's apt is
# given that mirror and release alone. When the stage ends, passed, failed
# or interrupted, what it mounted is unmounted and the bare system removed;
# the logs stay. sudo, debootstrap, chroot and the mounts are stand-ins that
# record what they are asked; nothing is fetched. The stage itself names no
# mirror.
set -eu
top=$1
here=$(dirname "$0")
. "$here/apt_fixture.sh"
. "$here/sudo_fixture.sh"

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

# The stand-ins: the root commands refuse to run unmarked by sudo.
bin=$work/bin
sudo_fixture "$bin" "$work/sudo.log"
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
# The first command keeps what it finds in the bare system, then ends as
# $work/first-command says: pass, fail, or INT or TERM sent to the stage
# (its parent) while it runs. A command that ^C reaches dies of it too,
# unless it catches it (INT-caught) and ends as if nothing happened.
root_only chroot "case \$* in
    *'command -v'*) exit 1 ;;
    *'cd /root/src'*) ;;
    *) exit 0 ;;
esac
cp -R \"\$1/etc/apt\" '$work/seen-apt'
cp \"\$1/root/src/README.md\" '$work/seen-readme'
stage() { grep -q 50-fresh-machine.sh /proc/\$PPID/cmdline; }
case \$(cat '$work/first-command') in
    fail) exit 1 ;;
    INT) stage && kill -INT \$PPID && kill -INT \$\$ ;;
    INT-caught) stage && kill -INT \$PPID ;;
    TERM) stage && kill -TERM \$PPID ;;
esac
echo 'round 1: completed, 38 responses, record uploaded'"
# mount -t proc proc TARGET; umount TARGET fails while $work/busy exists.
root_only mount "echo \"\$4\" >> '$work/mounts'"
root_only umount "if [ -e '$work/busy' ]; then echo \"umount: \$1: target is busy.\" >&2; exit 32; fi
grep -vxF \"\$1\" '$work/mounts' > '$work/mounts.left' || true
mv '$work/mounts.left' '$work/mounts'"
cat > "$bin/findmnt" <<STUB
#!/bin/sh
cat "$work/mounts" 2>/dev/null || true
STUB
chmod +x "$bin"/*

fresh=$src/build-fresh
root=$fresh/root

# MODE: the stage, its first command ending as MODE says; sets status and
# output. As from a terminal: SIGINT is not ignored, as it is in a program
# that a script starts in the background.
run_stage() {
    echo "$1" > "$work/first-command"
    rm -rf "$work"/*.log "$work/seen-apt" "$work/seen-readme"
    if output=$(cd "$src" &&
        PATH=$bin:$PATH env --default-signal=INT bash scripts/stages/50-fresh-machine.sh 2>&1); then
        status=0
    else
        status=$?
    fi
}

# CASE: the bare system is gone, nothing is left mounted, the logs stay.
expect_removed() {
    [ ! -e "$root" ] || fail "$1: the bare system is left behind"
    [ ! -s "$work/mounts" ] || fail "$1: left mounted: $(cat "$work/mounts")"
    for log in debootstrap first-command; do
        [ -f "$fresh/$log.log" ] || fail "$1: no $log.log"
    done
}

run_stage pass
if [ "$status" -ne 0 ]; then
    fail "the stage failed as a user who is not root:
$output"
fi
if [ -e "$work/without-sudo.log" ]; then
    fail "root commands run without sudo:
$(cat "$work/without-sudo.log")"
fi
# The commands that write into the bare system or remove it.
for call in "rm -rf --one-file-system $fresh" "mkdir -p $root/root/src" \
    "tar -xf - -C $root/root/src" "cp /etc/resolv.conf $root/etc/resolv.conf" \
    "tee $root/etc/apt/sources.list" "mount -t proc proc $root/proc" "umount $root/proc" \
    "rm -rf --one-file-system $root"; do
    grep -qxF "$call" "$work/sudo.log" 2>/dev/null || fail "not run through sudo: $call"
done

expected="http_proxy=http://proxy.invalid:3142 --variant=minbase $release $root http://mirror.invalid/debian/"
[ "$(cat "$work/debootstrap.log" 2>/dev/null)" = "$expected" ] ||
    fail "debootstrap was run as
$(cat "$work/debootstrap.log" 2>/dev/null)
expected
$expected"
seen=$work/seen-apt
[ "$(cat "$seen/sources.list" 2>/dev/null)" = "deb http://mirror.invalid/debian/ $release main" ] ||
    fail "the bare system's sources: $(cat "$seen/sources.list" 2>/dev/null)"
grep -qxF 'Acquire::http::Proxy "http://proxy.invalid:3142";' "$seen"/apt.conf.d/* 2>/dev/null ||
    fail "the bare system's apt has no proxy"
[ -f "$work/seen-readme" ] || fail "the checkout was not copied into the bare system"
expect_removed "after a pass"

for mode in fail INT INT-caught TERM; do
    run_stage "$mode"
    [ "$status" -ne 0 ] || fail "first command $mode: the stage passed:
$output"
    expect_removed "first command $mode"
done

# proc that does not unmount: nothing is removed, and the stage says why.
touch "$work/busy"
run_stage pass
rm "$work/busy"
if [ "$status" -eq 0 ] || ! printf '%s\n' "$output" | grep -q "^fresh machine: .*$root/proc"; then
    fail "proc still mounted: exit status $status, and no line of the stage naming $root/proc:
$output"
fi
[ -f "$root/root/src/README.md" ] || fail "proc still mounted: the bare system was removed"

[ "$failures" -eq 0 ]
