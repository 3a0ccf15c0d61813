// Counts what steady-state rounds and their parts cost, for
// scripts/callgrind-round.sh: the heap a device holds after its first
// round, and per run of each section its heap allocations and, under
// callgrind, its instructions (one dump per section, named after it).
//
// Usage: qzd470_round_probe [runs per section, default 10]

#include <valgrind/callgrind.h>

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <memory>
#include <string>

#include "bench/bench_device.h"
#include "bench/heap_counter.h"
#include "bench/quiet_stdout.h"

namespace {

double kib(long long bytes)
{
    return static_cast<double>(bytes) / 1024;
}

void reportHeldHeap(std::ostream& out)
{
    const RoundReplies replies;
    std::unique_ptr<BenchDevice> device;
    const HeapCounts setUp = heapCountOf([&] {
        device = std::make_unique<BenchDevice>();
        configureSignals(*device);
    });
    const HeapCounts firstRound = heapCountOf([&] { replies.Deliver(*device); });
    const long long held = setUp.heldBytes + firstRound.heldBytes;
    out << std::fixed << std::setprecision(1) << "heap held after the first round: " << kib(held)
        << " KiB in " << setUp.allocations + firstRound.allocations - setUp.releases -
                             firstRound.releases
        << " blocks (device object of " << sizeof(BenchDevice)
        << " bytes and configuration " << kib(setUp.heldBytes)
        << " KiB, first round " << kib(firstRound.heldBytes) << " KiB)\n";
}

// Runs the body twice per run: once counting its heap allocations, once
// on its own between a reset of callgrind's counts and a dump of them named
// after the section. The body tells whether it ran as meant; only those
// runs count.
void section(std::ostream& out, const std::string& name, int runs,
             const std::function<bool()>& body)
{
    int counted = 0;
    std::size_t allocations = 0;
    for (int run = 0; run < runs; ++run) {
        bool asMeant = false;
        const HeapCounts counts = heapCountOf([&] { asMeant = body(); });
        if (asMeant) {
            ++counted;
            allocations += counts.allocations;
        }
        CALLGRIND_ZERO_STATS;
        asMeant = body();
        const std::string dump = asMeant ? name : name + " (not as meant)";
        CALLGRIND_DUMP_STATS_AT(dump.c_str());
    }
    out << std::setw(24) << std::left << name << " allocations per run "
        << (counted > 0 ? static_cast<double>(allocations) / counted : 0.0) << " (" << counted
        << " runs)\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    QuietStdout quiet;
    std::ostream& out = quiet.results();
    // Loaded once per process, on the first local time asked for.
    (void)boost::posix_time::second_clock::local_time();

    reportHeldHeap(out);

    BenchRound round;
    BenchDevice& device = round.device();
    round.Run();
    const FloorWrites floor(device.jsonData_);
    const auto always = [](auto&& f) {
        return [f] {
            f();
            return true;
        };
    };

    section(out, "round-rebuilding", runs, always([&] {
                round.ForgetLastRebuild();
                round.Run();
            }));
    // Only the rounds that found the snapshot current count here.
    section(out, "round-same-second", runs, [&] {
        const auto before = device.jsonTime_;
        round.Run();
        return device.jsonTime_ == before;
    });
    section(out, "rebuild", runs, always([&] {
                device.dataTime_ += boost::posix_time::seconds(1);
                device.GenJsonData();
            }));
    // With no alarm active, no repeated alarm name changes its state from
    // one register to the next.
    clearAlarmRegisters(device.record_);
    device.dataTime_ += boost::posix_time::seconds(1);
    device.GenJsonData();
    section(out, "rebuild-alarms-clear", runs, always([&] {
                device.dataTime_ += boost::posix_time::seconds(1);
                device.GenJsonData();
            }));
    section(out, "floor", runs, always([&] { floor.WriteInto(device.jsonData_); }));
    section(out, "unchanged-round-time", runs, always([&] { device.GenJsonData(); }));
    section(out, "alarm-walk", runs, always([&] {
                device.alarmSeq_ = 1;
                device.RunCheckThreshold();
            }));
    return 0;
}
