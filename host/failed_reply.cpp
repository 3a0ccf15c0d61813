#include "host/failed_reply.h"

#include <modbus.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool isException(int error)
{
    return error > MODBUS_ENOBASE && error < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX;
}

// libmodbus gives strerror's "Unknown error N" for a code it has no text
// for, which says nothing.
std::string exceptionText(int error)
{
    std::string text = "exception " + std::to_string(error - MODBUS_ENOBASE);
    const std::string named = modbus_strerror(error);
    if (named != std::strerror(error))
        text += " (" + named + ")";
    return text;
}

}  // namespace

ModbusReply failedReply(int error)
{
    // A read answered with exception code 0 gets the base itself.
    if (error == MODBUS_ENOBASE)
        error = EMBBADEXC;
    ModbusReply reply;
    reply.timedOut = error == ETIMEDOUT;
    if (reply.timedOut)
        reply.error = "timeout";
    else if (isException(error))
        reply.error = exceptionText(error);
    else
        reply.error = modbus_strerror(error);
    reply.exception = isException(error) ? error - MODBUS_ENOBASE : 0;
    return reply;
}

int exceptionResponseError(int code)
{
    return code > 0 && code < MODBUS_EXCEPTION_MAX ? MODBUS_ENOBASE + code : EMBBADEXC;
}
