#!/bin/sh
# A long run of qzd470-host keeps its memory flat after the first round and
# leaks nothing, in each configuration mode that keeps state across rounds.
# Valgrind's massif measures the peak heap exactly (--peak-inaccuracy=0): a
# run of many rounds must peak where a run of a few does, but for a small
# allowance (texts such as the round time change length with the clock).
# Memcheck then checks that a run leaks nothing. Exits 77 (skipped) when
# valgrind is missing.
set -eu
host=$1
plugin=$2
fewRounds=3
manyRounds=200
allowance=512  # bytes

if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind not found"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Mode 1 reads ./ini/<data id>.yaml; mode 5 checks thresholds in every round.
mkdir ini
cat > ini/1.yaml <<'MAP'
AI:
  发电机频率 L1: sig-ai-01,发电机频率 L1
  发电机电流 L1: short,发电机电流 L1
ALARM:
  机组逆功 1: sig-al-01
  机组过电流 1: sig-al-02
MAP
echo '{"appSetting": {"b_mode": 1}}' > mode1.json
cat > mode5.json <<'SETTINGS'
{"appSetting": {"b_mode": 5}, "thresholdSetting": {
  "a": {"SignalName": "发电机频率 L1", "ID": "A",
        "UpValue": 0, "UpReconverValue": -1, "UpAlarmLevel": 2,
        "LowValue": 100, "LowReconverValue": 101, "LowAlarmLevel": 1}}}
SETTINGS

# The peak of heap in use plus its bookkeeping, in bytes, over a run.
peakHeap() {
    valgrind -q --tool=massif --peak-inaccuracy=0 --massif-out-file=massif.out \
        "$host" --plugin "$plugin" --settings "$1" --rounds "$2" --interval 0 >/dev/null
    awk -F= '/^mem_heap_B=/ { heap = $2 }
             /^mem_heap_extra_B=/ { if (heap + $2 > peak) peak = heap + $2 }
             END { print peak + 0 }' massif.out
}

status=0
for settings in mode1.json mode5.json; do
    few=$(peakHeap "$settings" "$fewRounds")
    many=$(peakHeap "$settings" "$manyRounds")
    echo "$settings: peak heap $few bytes over $fewRounds rounds, $many over $manyRounds"
    if [ "$many" -gt $((few + allowance)) ]; then
        echo "$settings: memory grows with the rounds"
        status=1
    fi
    if ! valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect \
            --error-exitcode=1 "$host" --plugin "$plugin" --settings "$settings" \
            --rounds "$fewRounds" --interval 0 >/dev/null; then
        echo "$settings: memcheck reports errors"
        status=1
    fi
done
exit $status
