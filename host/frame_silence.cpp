/*
 * Turns a line's speed and character format into times in microseconds, the silence being a
 * multiple of the character time on slower lines.
 */
#include "host/frame_silence.h"

namespace {

constexpr double frameSilenceCharacters = 3.5;
constexpr int fixedSilenceAboveBaud = 19200;
constexpr LineTime fixedSilence(1750);

}  // namespace

LineTime characterTime(int baudRate, const ModbusLineSettings& line)
{
    const int bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return LineTime(bits * 1e6 / baudRate);
}

LineTime frameSilence(int baudRate, const ModbusLineSettings& line)
{
    // 19200 itself is still computed: 10 bits give about 1823 microseconds.
    if (baudRate > fixedSilenceAboveBaud)
        return fixedSilence;
    return frameSilenceCharacters * characterTime(baudRate, line);
}
