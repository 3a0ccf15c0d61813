#!/usr/bin/env bash
# Instructions per steady-state round and per part of it, counted with
# valgrind's callgrind (repeatable, unlike time on a shared machine), the
# heap allocations of each, and the heap a device holds after its first
# round. Usage: scripts/callgrind-round.sh [runs per section, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
scripts/build-bench.sh
probe=build-bench/bench/qzd470_round_probe

echo "== heap (natively)"
"$probe" "$runs"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "$probe" "$runs" \
    >/dev/null 2>"$out/valgrind.log" || { cat "$out/valgrind.log"; exit 1; }

echo "== instructions per run (callgrind)"
# One dump per run of a section; its description names the section.
for dump in "$out"/callgrind.out.*; do
    section=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n "s/^summary: *//p" "$dump")
    printf '%s\t%s\n' "$section" "$total"
done | awk -F '\t' '
    $1 !~ /not as meant/ { sum[$1] += $2; runs[$1]++ }
    END {
        for (s in sum) {
            mean[s] = sum[s] / runs[s]
            printf "%-28s %12.0f instructions (%d runs)\n", s, mean[s], runs[s]
        }
        if (mean["floor"] > 0)
            printf "rebuild / floor: %.2f\n", mean["rebuild"] / mean["floor"]
    }' | sort
