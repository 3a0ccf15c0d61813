#pragma once

// The 38 read requests of a polling round, in request order. Each row is
// one region of the record: name, Modbus table, start address, count. The
// record layout, the polling order and the snapshot walk all follow from
// this list; nothing else states an address, a count or an offset.
#define QZD470_REGIONS(X)                          \
    X(di_1,     DiscreteInput,   1,     1)         \
    X(di_3,     DiscreteInput,   3,     8)         \
    X(di_13,    DiscreteInput,   13,    17)        \
    X(di_31,    DiscreteInput,   31,    8)         \
    X(di_53,    DiscreteInput,   53,    2)         \
    X(di_518,   DiscreteInput,   518,   1)         \
    X(di_22500, DiscreteInput,   22500, 10)        \
    X(di_22515, DiscreteInput,   22515, 2)         \
    X(di_22591, DiscreteInput,   22591, 51)        \
    X(di_23001, DiscreteInput,   23001, 14)        \
    X(di_23056, DiscreteInput,   23056, 33)        \
    X(hr_0,     HoldingRegister, 0,     5)         \
    X(hr_58000, HoldingRegister, 58000, 7)         \
    X(ir_500,   InputRegister,   500,   65)        \
    X(ir_566,   InputRegister,   566,   2)         \
    X(ir_569,   InputRegister,   569,   6)         \
    X(ir_576,   InputRegister,   576,   3)         \
    X(ir_583,   InputRegister,   583,   3)         \
    X(ir_592,   InputRegister,   592,   64)        \
    X(ir_660,   InputRegister,   660,   24)        \
    X(ir_696,   InputRegister,   696,   14)        \
    X(ir_790,   InputRegister,   790,   34)        \
    X(ir_1000,  InputRegister,   1000,  9)         \
    X(ir_1010,  InputRegister,   1010,  2)         \
    X(ir_1013,  InputRegister,   1013,  12)        \
    X(ir_1026,  InputRegister,   1026,  3)         \
    X(ir_1031,  InputRegister,   1031,  15)        \
    X(ir_1050,  InputRegister,   1050,  8)         \
    X(ir_1500,  InputRegister,   1500,  9)         \
    X(ir_1510,  InputRegister,   1510,  49)        \
    X(ir_1560,  InputRegister,   1560,  4)         \
    X(ir_1565,  InputRegister,   1565,  104)       \
    X(ir_1700,  InputRegister,   1700,  23)        \
    X(ir_1725,  InputRegister,   1725,  1)         \
    X(ir_1727,  InputRegister,   1727,  2)         \
    X(ir_1732,  InputRegister,   1732,  10)        \
    X(ir_1743,  InputRegister,   1743,  25)        \
    X(ir_1770,  InputRegister,   1770,  27)
