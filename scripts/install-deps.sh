#!/usr/bin/env bash
# Installs Debian's packages from the lists in scripts/packages/: all of
# them, or only the lists named, e.g. `scripts/install-deps.sh build` for
# building and running alone. A list's preparation, such as adding a
# foreign architecture, is the script of its name in scripts/setup.d/.
# apt-get runs as root, through sudo for a user who is not root. While
# another apt holds one of its locks, as a new machine's own daily update
# does in its first minutes, it waits, LOCK_WAIT_SECONDS at most.
set -euo pipefail
cd "$(dirname "$0")/.."

lock_wait=${LOCK_WAIT_SECONDS:-300}
if [[ ! $lock_wait =~ ^[0-9]+$ ]]; then
    echo "install-deps.sh: LOCK_WAIT_SECONDS is \"$lock_wait\", not a number of seconds" >&2
    exit 2
fi

lists=("$@")
if [ ${#lists[@]} -eq 0 ]; then
    for file in scripts/packages/*.txt; do
        lists+=("$(basename "$file" .txt)")
    done
fi
for list in "${lists[@]}"; do
    if [ ! -f "scripts/packages/$list.txt" ]; then
        echo "install-deps.sh: no package list \"$list\"; the lists are:" \
            $(basename -s .txt scripts/packages/*.txt) >&2
        exit 2
    fi
done

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo > /dev/null; then
    as_root=(sudo)
else
    echo "install-deps.sh: apt-get and dpkg need root, or sudo to run them" >&2
    exit 1
fi

# apt's and dpkg's locks, where apt's configuration puts them.
apt_locks() {
    local lists archives status
    eval "$(apt-config shell lists Dir::State::lists/d archives Dir::Cache::archives/d \
        status Dir::State::status/f)"
    printf '%s\n' "${status%/*}/lock-frontend" "${status%/*}/lock" "${lists}lock" \
        "${archives}lock"
}

# The first of those locks that a process holds, as "FILE PID", from the
# kernel's table of locks: a bare system has no fuser. Fails when none is.
held_lock() {
    local lock major minor inode id
    [ -r /proc/locks ] || return 1
    while read -r lock; do
        [ -e "$lock" ] || continue
        read -r major minor inode < <(stat -c '%Hd %Ld %i' "$lock")
        printf -v id '%02x:%02x:%s' "$major" "$minor" "$inode"
        if awk -v id="$id" -v lock="$lock" '$2 != "->" && $6 == id { print lock, $5; found = 1; exit }
            END { exit !found }' /proc/locks; then
            return 0
        fi
    done < <(apt_locks)
    return 1
}

# PID as "process PID (NAME)".
process() {
    local name
    name=$(cat "/proc/$1/comm" 2> /dev/null) || true
    echo "process $1${name:+ ($name)}"
}

# apt-get update does not wait for its lists lock, whatever
# DPkg::Lock::Timeout says, nor apt-get install for the archives' lock.
wait_for_locks() {
    local held deadline=$((SECONDS + lock_wait))
    held=$(held_lock) || return 0
    echo "install-deps.sh: waiting for $(process "${held#* }") to release ${held% *}," \
        "$lock_wait s at most"
    while held=$(held_lock); do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "install-deps.sh: ${held% *} still held by $(process "${held#* }")" \
                "after $lock_wait s: giving up" >&2
            exit 1
        fi
        sleep 1
    done
}

# sudo does not pass DEBIAN_FRONTEND on: it is handed to apt-get.
apt_get() {
    wait_for_locks
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

# dpkg --add-architecture and the like take no lock.
for list in "${lists[@]}"; do
    if [ -f "scripts/setup.d/$list.sh" ]; then
        "${as_root[@]}" bash "scripts/setup.d/$list.sh"
    fi
done
apt_get update
mapfile -t packages < <(for list in "${lists[@]}"; do cat "scripts/packages/$list.txt"; done |
    sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# Should another apt take dpkg's locks in the moment after the wait,
# apt-get install waits for them itself.
apt_get -o DPkg::Lock::Timeout="$lock_wait" install -y --no-install-recommends "${packages[@]}"
