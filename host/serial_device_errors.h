#pragma once

#include <cerrno>

// Whether a failed read or write of a serial device means that the device
// itself is gone (a USB adapter unplugged, the other side of a pseudo-
// terminal closed), rather than a fault of the traffic on it. libmodbus
// reports a device that reads as ended, as a hung-up terminal does, as
// ECONNRESET.
inline bool serialDeviceLost(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF ||
           error == ECONNRESET;
}
