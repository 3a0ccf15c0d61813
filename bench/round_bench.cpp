// What the driver costs: a whole round, its parts, and the floor that
// jsoncpp sets for a rebuild of the snapshot. Every case also reports the
// heap allocations of one run of its body (allocs/run), counted apart from
// the timed runs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "bench/heap_counter.h"
#include "bench/quiet_stdout.h"

namespace {

constexpr int countedRuns = 16;

template <class F>
void reportAllocations(benchmark::State& state, F&& body)
{
    const HeapCounts counts = heapCountOf([&] {
        for (int run = 0; run < countedRuns; ++run)
            body();
    });
    state.counters["allocs/run"] = static_cast<double>(counts.allocations) / countedRuns;
}

template <class F>
void measure(benchmark::State& state, F&& body)
{
    for (auto _ : state)
        body();
    reportAllocations(state, body);
}

// A device after its first round, its snapshot built.
struct Warm {
    Warm() { round.Run(); }
    BenchRound round;
    BenchDevice& device = round.device();
};

void SteadyRoundThatRebuilds(benchmark::State& state)
{
    Warm warm;
    measure(state, [&] {
        warm.round.ForgetLastRebuild();
        warm.round.Run();
    });
}

// Rounds within one wall-clock second find the snapshot current; the first
// round of each new second rebuilds it (rebuilds/run shows how often).
void SteadyRoundInTheSameSecond(benchmark::State& state)
{
    Warm warm;
    std::int64_t rebuilds = 0;
    for (auto _ : state) {
        const auto before = warm.device.jsonTime_;
        warm.round.Run();
        rebuilds += warm.device.jsonTime_ != before;
    }
    state.counters["rebuilds/run"] =
        benchmark::Counter(static_cast<double>(rebuilds), benchmark::Counter::kAvgIterations);
    reportAllocations(state, [&] { warm.round.Run(); });
}

void GenJsonDataRebuild(benchmark::State& state)
{
    Warm warm;
    measure(state, [&] {
        warm.device.dataTime_ += boost::posix_time::seconds(1);
        warm.device.GenJsonData();
    });
}

void GenJsonDataUnchangedRoundTime(benchmark::State& state)
{
    Warm warm;
    measure(state, [&] { warm.device.GenJsonData(); });
}

void Code801SnapshotText(benchmark::State& state)
{
    Warm warm;
    std::vector<char> text(1 << 20);
    int length = 0;
    measure(state, [&] {
        warm.device.DeviceIoControl(IOCTL_GET_JSON_TEXT, nullptr, 0, text.data(),
                                    static_cast<int>(text.size()), length);
        benchmark::DoNotOptimize(length);
    });
    state.counters["text_KiB"] = static_cast<double>(length) / 1024;
}

void AlarmWalk(benchmark::State& state)
{
    Warm warm;
    measure(state, [&] {
        warm.device.alarmSeq_ = 1;
        warm.device.RunCheckThreshold();
    });
}

// The rebuild's 4,284 writes into a built document, and nothing else.
void Floor(benchmark::State& state)
{
    Warm warm;
    const FloorWrites writes(warm.device.jsonData_);
    measure(state, [&] { writes.WriteInto(warm.device.jsonData_); });
    state.counters["writes"] = static_cast<double>(writes.size());
}

// A new device, configured, through its first round: the heap it holds
// then (held_KiB, the device object included), and how much of it came
// with the first round, mostly the snapshot (first_round_KiB).
void DeviceFirstRound(benchmark::State& state)
{
    const RoundReplies replies;
    HeapCounts setUp;
    HeapCounts firstRound;
    for (auto _ : state) {
        std::unique_ptr<BenchDevice> device;
        setUp = heapCountOf([&] {
            device = std::make_unique<BenchDevice>();
            configureSignals(*device);
        });
        firstRound = heapCountOf([&] { replies.Deliver(*device); });
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["held_KiB"] = static_cast<double>(setUp.heldBytes + firstRound.heldBytes) / 1024;
    state.counters["first_round_KiB"] = static_cast<double>(firstRound.heldBytes) / 1024;
}

BENCHMARK(SteadyRoundThatRebuilds)->Unit(benchmark::kMicrosecond);
BENCHMARK(SteadyRoundInTheSameSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(GenJsonDataRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(GenJsonDataUnchangedRoundTime);
BENCHMARK(Code801SnapshotText)->Unit(benchmark::kMicrosecond);
BENCHMARK(AlarmWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceFirstRound)->Unit(benchmark::kMicrosecond);

// The console table, and after it how a rebuild compares with the floor:
// from the runs, or from their means where only aggregates are reported.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type == Run::RT_Iteration || mean) {
                Mean& entry = (mean ? means_ : runs_)[run.run_name.function_name];
                entry.sum += run.GetAdjustedCPUTime();
                ++entry.count;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        const auto& times = runs_.empty() ? means_ : runs_;
        const auto rebuild = times.find("GenJsonDataRebuild");
        const auto floor = times.find("Floor");
        if (rebuild != times.end() && floor != times.end()) {
            const double ratio = rebuild->second.Value() / floor->second.Value();
            GetOutputStream() << "GenJsonDataRebuild / Floor (CPU time): " << std::fixed
                              << std::setprecision(2) << ratio << " (target: at most 1.30)\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    struct Mean {
        double sum = 0;
        int count = 0;
        double Value() const { return sum / count; }
    };
    std::map<std::string, Mean> runs_;
    std::map<std::string, Mean> means_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QuietStdout quiet;
    FloorRatioReporter reporter(isatty(STDOUT_FILENO) != 0
                                            ? benchmark::ConsoleReporter::OO_Defaults
                                            : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&quiet.results());
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
