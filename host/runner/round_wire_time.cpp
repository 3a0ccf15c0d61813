#include "host/runner/round_wire_time.h"

#include <ostream>

#include "driver/record.h"

namespace {

constexpr int requestFrameBytes = 8;   // slave, function, address, count, CRC
constexpr int replyFrameBytes = 5;     // slave, function, byte count, CRC, then the data
constexpr double frameSilenceCharacters = 3.5;
// Above this speed a frame's silence is no longer counted in characters but
// fixed, so that a fast line stays workable for a slave's timers.
constexpr int fixedSilenceAboveBaud = 19200;
constexpr double fixedSilenceMicroseconds = 1750;

int replyDataBytes(const RegionDef& region)
{
    return region.table == ModbusTable::DiscreteInput ? (region.count + 7) / 8 : 2 * region.count;
}

int roundBytes()
{
    int bytes = 0;
    for (const RegionDef& region : requestTable)
        bytes += requestFrameBytes + replyFrameBytes + replyDataBytes(region);
    return bytes;
}

// Start bit, data bits, parity bit if any, stop bits.
int bitsPerCharacter(const ModbusLineSettings& line)
{
    return 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
}

long long wholeMillisecondsUp(std::chrono::microseconds time)
{
    return (time.count() + 999) / 1000;
}

}  // namespace

std::chrono::microseconds roundWireTime(int baudRate, const ModbusLineSettings& line)
{
    const double characterMicroseconds = bitsPerCharacter(line) * 1e6 / baudRate;
    const double silence = baudRate > fixedSilenceAboveBaud
                               ? fixedSilenceMicroseconds
                               : frameSilenceCharacters * characterMicroseconds;
    const double frames = 2.0 * requestCount;
    return std::chrono::microseconds(
        static_cast<long long>(roundBytes() * characterMicroseconds + frames * silence + 0.5));
}

void noteShortInterval(int rounds, int intervalMs, int baudRate, const ModbusLineSettings& line,
                       std::ostream& out)
{
    const bool severalRounds = rounds == 0 || rounds > 1;
    const std::chrono::microseconds wireTime = roundWireTime(baudRate, line);
    if (!severalRounds || intervalMs == 0 || std::chrono::milliseconds(intervalMs) >= wireTime)
        return;
    out << "a round needs at least " << wholeMillisecondsUp(wireTime) << " ms on the wire at "
        << baudRate << " baud " << line.dataBits << line.parity << line.stopBits
        << ", longer than the interval of " << intervalMs << " ms" << std::endl;
}
