/*
 * Works out the least time one polling round takes on the serial line, from the frame sizes of the
 * requests in requestTable, and prints a note when the interval is shorter than that.
 */
#include "host/runner/round_wire_time.h"

#include <ostream>

#include "driver/record.h"
#include "host/frame_silence.h"

namespace {

constexpr int requestFrameBytes = 8;   // slave, function, address, count, CRC
constexpr int replyFrameBytes = 5;     // slave, function, byte count, CRC, then the data

int replyDataBytes(const RegionDef& region)
{
    // Discrete inputs are packed eight to a byte, rounded up: 20 of them take 27 / 8 = 3 bytes.
    // Other tables take two bytes for each item, so a count of 64 takes 128.
    return region.table == ModbusTable::DiscreteInput ? (region.count + 7) / 8 : 2 * region.count;
}

int roundBytes()
{
    int bytes = 0;
    for (const RegionDef& region : requestTable)
        bytes += requestFrameBytes + replyFrameBytes + replyDataBytes(region);
    return bytes;
}

long long wholeMillisecondsUp(std::chrono::microseconds time)
{
    // Rounds up, so that the time printed is not shorter than the real one: 1001 microseconds give
    // 2000 / 1000 = 2 ms.
    return (time.count() + 999) / 1000;
}

}  // namespace

std::chrono::microseconds roundWireTime(int baudRate, const ModbusLineSettings& line)
{
    // Every request puts two frames on the line, its own and the reply, and a silence is counted
    // for each.
    const double frames = 2.0 * requestCount;
    const LineTime time = roundBytes() * characterTime(baudRate, line) +
                          frames * frameSilence(baudRate, line);
    return std::chrono::microseconds(static_cast<long long>(time.count() + 0.5));
}

void noteShortInterval(int rounds, int intervalMs, int baudRate, const ModbusLineSettings& line,
                       std::ostream& out)
{
    // A single round is not followed by a wait, so its interval does not matter.
    const bool severalRounds = rounds == 0 || rounds > 1;
    const std::chrono::microseconds wireTime = roundWireTime(baudRate, line);
    if (!severalRounds || intervalMs == 0 || std::chrono::milliseconds(intervalMs) >= wireTime)
        return;
    out << "a round needs at least " << wholeMillisecondsUp(wireTime) << " ms on the wire at "
        << baudRate << " baud " << line.dataBits << line.parity << line.stopBits
        << ", longer than the interval of " << intervalMs << " ms" << std::endl;
}
