#!/bin/sh
# scripts/install-deps.sh as a user who is not root: apt-get runs through
# sudo with DEBIAN_FRONTEND handed to it; without sudo the script says what
# it needs; while another apt holds a lock, it waits, says so once, and
# gives up after its wait. apt-get is a stand-in that fails at once, as
# apt-get does, while its lock is held; the test holds the locks of its
# own apt directories. Nothing is installed.
set -eu
top=$1
here=$(dirname "$0")
. "$here/apt_fixture.sh"
. "$here/sudo_fixture.sh"

work=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
bash=$(command -v bash)
apt_fixture "$work/apt"
lists_lock=$fixture/lists/lock
frontend_lock=$fixture/dpkg/lock-frontend

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

bin=$work/bin
sudo_fixture "$bin" "$work/sudo.log"
cat > "$bin/apt-get" <<STUB
#!/bin/sh
echo "AS_ROOT=\${AS_ROOT:-} DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*" >> "$work/apt-get.log"
case \$* in
    update) lock=$lists_lock ;;
    *) lock=$frontend_lock ;;
esac
if ! flock -n "\$lock" true; then
    echo "E: Could not get lock \$lock" >&2
    exit 100
fi
STUB
chmod +x "$bin/apt-get"

# LOCK_WAIT_SECONDS PATH: the script with the list "build", its output in
# $work/out, its apt-get calls in $work/apt-get.log.
run() {
    rm -f "$work/apt-get.log"
    (cd "$top" && LOCK_WAIT_SECONDS=$1 PATH=$2 "$bash" scripts/install-deps.sh build) \
        > "$work/out" 2>&1
}

# FILE: locked, as another apt would, until release_lock.
hold_lock() {
    rm -f "$work/held" "$work/release"
    mkfifo "$work/release"
    (flock 9 && : > "$work/held" && read -r _ < "$work/release") 9> "$1" &
    holder=$!
    until [ -e "$work/held" ]; do sleep 0.1; done
}
release_lock() {
    echo > "$work/release"
    wait "$holder" || true
    holder=""
}

# As a user with sudo: apt-get as root, told not to ask.
if ! run 600 "$bin:$PATH"; then
    fail "with sudo: failed: $(cat "$work/out")"
fi
for command in update install; do
    grep -q "^AS_ROOT=1 DEBIAN_FRONTEND=noninteractive .*$command" "$work/apt-get.log" 2>/dev/null ||
        fail "with sudo: apt-get $command was not run as root with DEBIAN_FRONTEND:
$(cat "$work/apt-get.log" 2>/dev/null)"
done

# Without sudo: what it needs, in one line, and nothing run.
nosudo=$work/nosudo
mkdir "$nosudo"
cp "$bin/id" "$nosudo/"
for tool in dirname basename cat sed tr sort awk stat sleep apt-config flock; do
    ln -s "$(command -v "$tool")" "$nosudo/$tool"
done
if run 600 "$nosudo"; then
    status=0
else
    status=$?
fi
if [ "$status" -ne 1 ] || [ "$(wc -l < "$work/out")" -ne 1 ] ||
    ! grep -q 'root.*sudo' "$work/out"; then
    fail "without sudo: exit status $status, expected 1 and one line naming root and sudo:
$(cat "$work/out")"
fi
[ ! -e "$work/apt-get.log" ] || fail "without sudo: apt-get was run"

# NAME LOCK: held when the script starts, released once the script says it
# waits for it; the script then goes on. apt-get fails if run before.
waits_for() {
    hold_lock "$2"
    rm -f "$work/out"
    run 600 "$bin:$PATH" &
    script=$!
    until grep -qF "$2" "$work/out" 2>/dev/null || ! kill -0 "$script" 2>/dev/null; do
        sleep 0.1
    done
    release_lock
    if ! wait "$script"; then
        fail "$1: failed: $(cat "$work/out")"
    elif [ "$(grep -cF "$2" "$work/out")" -ne 1 ]; then
        fail "$1: not one line saying that it waits:
$(cat "$work/out")"
    elif [ "$(grep -c install "$work/apt-get.log")" -ne 1 ]; then
        fail "$1: no install after the wait: $(cat "$work/apt-get.log")"
    fi
}
waits_for "apt's lists lock, before apt-get update" "$lists_lock"
waits_for "dpkg's frontend lock, before apt-get install" "$frontend_lock"

# A lock held past the wait: a line saying that it waits, one saying that
# it gives up, a failure, and no apt-get.
hold_lock "$lists_lock"
if run 1 "$bin:$PATH"; then
    status=0
else
    status=$?
fi
release_lock
if [ "$status" -ne 1 ] || [ "$(grep -cF "$lists_lock" "$work/out")" -ne 2 ] ||
    [ "$(wc -l < "$work/out")" -ne 2 ]; then
    fail "a lock held past the wait: exit status $status, expected 1 and two lines naming the lock:
$(cat "$work/out")"
fi
[ ! -e "$work/apt-get.log" ] || fail "a lock held past the wait: apt-get was run"

[ "$failures" -eq 0 ]
