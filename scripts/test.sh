#!/usr/bin/env bash
# The whole test suite: every stage in scripts/stages/, in order, each
# building what it tests. Name stages to run only those, e.g.
# `scripts/test.sh native`.
set -euo pipefail
cd "$(dirname "$0")/.."

selected=("$@")
for stage in scripts/stages/*.sh; do
    name=$(basename "$stage" .sh)
    name=${name#*-}
    if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " =~ " ${name} " ]]; then
        continue
    fi
    echo "=== stage: $name"
    start=$(date +%s)
    bash "$stage"
    echo "=== stage $name passed in $(( $(date +%s) - start )) s"
done
