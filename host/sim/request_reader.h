#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _modbus modbus_t;

// The requests for one slave, read from an RTU line that other slaves may
// share. Every frame on the line is heard: the master's requests to any
// slave and the other slaves' replies. A frame is told by its function and
// its CRC, so frames that arrive together are still told apart; one for
// another slave, request or reply, is passed over, and bytes that start no
// frame, or a frame broken off before the line fell silent for libmodbus's
// byte timeout, are dropped. libmodbus's own receive takes the frame after
// a request for another slave for that slave's reply, whatever it is, and
// so swallows the master's next request when no reply came.
class RequestReader {
public:
    // Reads the line of the context, as the slave the context is set to.
    explicit RequestReader(modbus_t* line);

    // Waits for the next request for this slave, or one sent to all, and
    // copies it, CRC included, into frame (MODBUS_RTU_MAX_ADU_LENGTH bytes),
    // as modbus_receive does. Returns its length, or -1 with errno set when
    // reading the line fails (ECONNRESET when it reads as ended).
    int Next(std::uint8_t* frame);

private:
    enum class Head { Frame, Incomplete, Garbage };
    enum class Wait { Bytes, Silence, Failed };

    bool IsOwn() const;  // whether the frame at the head is for this slave
    Head Examine(std::size_t& length) const;
    Wait Receive(bool forever);

    int fd_;
    int slave_;
    int silenceMs_;  // the longest wait between two bytes of a frame
    std::vector<std::uint8_t> pending_;
};
