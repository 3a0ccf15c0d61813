#pragma once

#include "host/modbus_link.h"

// A transaction on an RTU line that libmodbus failed with this errno, as
// the device is told of it: a timeout, an exception from the controller
// ("exception 3 (Illegal data value)", or "exception 9" for a code that
// libmodbus has no text for), or libmodbus's text for the fault.
ModbusReply failedReply(int error);

// The errno of an exception response with this code, as libmodbus's reads
// give it: the code's own for the codes Modbus defines, 1 to 11, and
// EMBBADEXC for any other.
int exceptionResponseError(int code);
