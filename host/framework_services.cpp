// The stand-in host's implementation of the framework's services. Each one
// records its call with the device's controller and does what the host
// would, in the small: queue Modbus requests, keep uploads, answer checks.
// A device without a controller gets services that do nothing.

#include <algorithm>
#include <memory>

#include <json/writer.h>

#include "framework/sdk/get_ttime.h"
#include "framework/sdk/sp_modbus.h"
#include "host/modbus_settings.h"
#include "host/xrb_controller.h"

namespace {

using HostArgs = std::vector<HostArg>;

// The call and its arguments are made only when a controller is there to
// take them, so that the services cost a device without one nothing.
template <class MakeArgs>
void record(const XRBVDevice& device, const char* name, MakeArgs makeArgs)
{
    // The shared_ptr keeps the controller alive until Record returns, even if its owner lets go of
    // it meanwhile.
    if (const std::shared_ptr<XRBController> controller = device.Controller())
        controller->Record({name, makeArgs()});
}

void record(const XRBVDevice& device, const char* name)
{
    record(device, name, [] { return HostArgs{}; });
}

// Nothing is sent here: the request waits in the controller's queue until deliverPending takes it,
// and the answer reaches the device through process_payload. Without a controller the request is
// dropped.
template <class MakeArgs>
void queue(SPModbus& device, const char* name, ModbusRequest request, MakeArgs makeArgs)
{
    if (const std::shared_ptr<XRBController> controller = device.Controller()) {
        controller->Record({name, makeArgs()});
        controller->QueueRequest(device, std::move(request));
    }
}

}  // namespace

ttime_t get_ttime(boost::posix_time::ptime time)
{
    ttime_t fields{};
    // not_a_date_time and the infinities have no year, month or day to split, so they give all
    // zeros.
    if (time.is_special())
        return fields;
    const auto date = time.date();
    const auto clock = time.time_of_day();
    fields.year = static_cast<std::uint16_t>(date.year());
    fields.month = static_cast<std::uint8_t>(date.month().as_number());
    fields.day = static_cast<std::uint8_t>(date.day());
    fields.hour = static_cast<std::uint8_t>(clock.hours());
    fields.minute = static_cast<std::uint8_t>(clock.minutes());
    // Fractions of a second are dropped: 12:30:45.9 gives second 45.
    fields.second = static_cast<std::uint8_t>(clock.seconds());
    return fields;
}

// XRBVDevice

XRBVDevice::XRBVDevice() = default;
XRBVDevice::~XRBVDevice() = default;

void XRBVDevice::Reset() {}

// A child device joins its parent's controller, so the calls of both land in one record. Without a
// parent controller_ keeps what it held.
void XRBVDevice::InitV(XRBVDevice* parent, unsigned int dataId, const Json::Value&)
{
    if (parent != nullptr)
        controller_ = parent->controller_;
    dataId_ = dataId;
}

// The device holds the controller weakly and does not keep it alive; whoever created the
// controller must do so for as long as calls are to be recorded.
void XRBVDevice::Init(std::weak_ptr<XRBController> controller, unsigned int dataId,
                      const Json::Value&)
{
    controller_ = std::move(controller);
    dataId_ = dataId;
}

int XRBVDevice::InitSetting(const Json::Value&) { return 0; }

bool XRBVDevice::IsSupportDevice(const std::string& deviceType) const
{
    return deviceType == deviceType_;
}

// Each upload replaces the one before in lastUpload, whose size main prints after a round. The
// bytes are copied, so the caller may reuse its buffer once this returns; data must hold length
// bytes.
void XRBVDevice::SendSP(int typeCode, const unsigned char* data, unsigned int length, bool delayed)
{
    if (const std::shared_ptr<XRBController> controller = Controller())
        controller->lastUpload.assign(data, data + length);
    record(*this, "SendSP", [&] {
        return HostArgs{hostNumber(typeCode), hostBytes(data, length), hostNumber(length),
                        hostFlag(delayed)};
    });
}

void XRBVDevice::SendDelayData(int typeCode)
{
    record(*this, "SendDelayData", [&] { return HostArgs{hostNumber(typeCode)}; });
}

void XRBVDevice::SendDoData(int channel, char value)
{
    record(*this, "SendDoData", [&] { return HostArgs{hostNumber(channel), hostNumber(value)}; });
}

int XRBVDevice::ReadDi(int) { return 0; }
float XRBVDevice::ReadAi(int) { return 0; }
double XRBVDevice::Get_SP_Value(unsigned int, const std::string&) { return 0; }

// The result is whatever the controller's baseIoControlResult holds, or 0 without a controller.
// The output buffer and outRet are not written; the record shows outRet as the caller passed it.
int XRBVDevice::DeviceIoControl(int code, const void* in, int inLen, void*, int outLen, int& outRet)
{
    // A null buffer or a negative length is shown as no bytes, while the recorded length stays as
    // given: null with inLen 8 gives empty bytes and 8.
    const std::size_t shown = in != nullptr && inLen > 0 ? static_cast<std::size_t>(inLen) : 0;
    record(*this, "DeviceIoControl", [&] {
        return HostArgs{hostNumber(code), hostBytes(in, shown), hostNumber(inLen), hostNone(),
                        hostNumber(outLen), hostNumber(outRet)};
    });
    const std::shared_ptr<XRBController> controller = Controller();
    return controller ? controller->baseIoControlResult : 0;
}

// Works as SendSP does but fills lastHistory, so saving history leaves the last upload untouched.
void XRBVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int length)
{
    if (const std::shared_ptr<XRBController> controller = Controller())
        controller->lastHistory.assign(data, data + length);
    record(*this, "SaveDeviceHistory",
           [&] { return HostArgs{hostBytes(data, length), hostNumber(length)}; });
}

// No threshold is evaluated: the answer is true even when active is false. CheckThreshold and
// CheckAOReport answer the same way, with or without a controller.
bool XRBVDevice::CheckThresholdBool(int level, const std::string& id, const std::string& alarmId,
                                    const std::string& name, const std::string& text, bool active,
                                    unsigned short sequence)
{
    record(*this, "CheckThresholdBool", [&] {
        return HostArgs{hostNumber(level), hostText(id), hostText(alarmId), hostText(name),
                        hostText(text), hostFlag(active), hostNumber(sequence)};
    });
    return true;
}

bool XRBVDevice::CheckThreshold(const std::string& id, const std::string& name, const float& value,
                                int count)
{
    // The float is widened to double for the record, so 0.1f shows as about 0.1000000015; compare
    // it with a float, not with 0.1.
    record(*this, "CheckThreshold", [&] {
        return HostArgs{hostText(id), hostText(name), hostReal(value), hostNumber(count)};
    });
    return true;
}

bool XRBVDevice::CheckAOReport(const std::string& id, float value)
{
    record(*this, "CheckAOReport", [&] { return HostArgs{hostText(id), hostReal(value)}; });
    return true;
}

// Records how many rules came, not what they hold. Unlike the single checks, the answer is taken
// from the controller's batchCheckResult, and is false without a controller.
bool XRBVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& rules)
{
    record(*this, "DoBatchCheckThreshold",
           [&] { return HostArgs{hostNumber(static_cast<std::int64_t>(rules.size()))}; });
    const std::shared_ptr<XRBController> controller = Controller();
    return controller && controller->batchCheckResult;
}

// XRBSPDevice

XRBSPDevice::XRBSPDevice() = default;
XRBSPDevice::~XRBSPDevice() = default;

// The base class's Reset is not called; the recorded call is the only effect.
void XRBSPDevice::Reset() { record(*this, "Reset"); }

// Calls made before this leave no record, unless InitV has already taken a controller from a
// parent.
void XRBSPDevice::Init(std::weak_ptr<XRBController> controller, unsigned int dataId,
                       const Json::Value& setting)
{
    XRBVDevice::Init(std::move(controller), dataId, setting);
}

// This base version queues no request; it records the call and returns 1.
int XRBSPDevice::RefreshStatus()
{
    record(*this, "RefreshStatus");
    return 1;
}

int XRBSPDevice::process(unsigned char*, unsigned int) { return 0; }
bool XRBSPDevice::IsProcessing() { return false; }
bool XRBSPDevice::IsStalled() { return false; }
// The bytes go nowhere; returning the full length reports them all as sent, as SendParityData does
// too.
int XRBSPDevice::SendData(const unsigned char*, unsigned int length) { return static_cast<int>(length); }

int XRBSPDevice::SendParityData(const unsigned char*, unsigned int length, EnumParity)
{
    return static_cast<int>(length);
}

// Nothing is opened, so this cannot fail and the caller carries on as with a working port.
bool XRBSPDevice::OpenPort()
{
    record(*this, "OpenPort");
    return true;
}

void XRBSPDevice::ClosePort() { record(*this, "ClosePort"); }

// SPModbus

SPModbus::SPModbus() = default;
SPModbus::~SPModbus() = default;

int SPModbus::InitSetting(const Json::Value& setting)
{
    // FastWriter ends its text with a newline, which is therefore part of the recorded argument.
    record(*this, "SPModbus::InitSetting",
           [&] { return HostArgs{hostText(Json::FastWriter().write(setting))}; });
    // Runs without a controller too, since only the recording depends on one.
    readModbusSettings(setting, lineSettings_);
    return 0;
}

int SPModbus::process(unsigned char*, unsigned int) { return 0; }

// Returns 0 at once, before any value has arrived, where the libmodbus function of this name
// returns the number of bits read. The bits come later through deliver_bits. The two register
// reads below work alike and get their values through deliver_registers.
int SPModbus::modbus_read_input_bits(int address, int count)
{
    queue(*this, "modbus_read_input_bits", {ModbusFunction::ReadDiscreteInputs, address, count, {}},
          [&] { return HostArgs{hostNumber(address), hostNumber(count)}; });
    return 0;
}

int SPModbus::modbus_read_registers(int address, int count)
{
    queue(*this, "modbus_read_registers", {ModbusFunction::ReadHoldingRegisters, address, count, {}},
          [&] { return HostArgs{hostNumber(address), hostNumber(count)}; });
    return 0;
}

int SPModbus::modbus_read_input_registers(int address, int count)
{
    queue(*this, "modbus_read_input_registers",
          {ModbusFunction::ReadInputRegisters, address, count, {}},
          [&] { return HostArgs{hostNumber(address), hostNumber(count)}; });
    return 0;
}

// The value travels as the request's only word, with a count of 1.
int SPModbus::modbus_write_register(int address, std::uint16_t value)
{
    queue(*this, "modbus_write_register", {ModbusFunction::WriteSingleRegister, address, 1, {value}},
          [&] { return HostArgs{hostNumber(address), hostNumber(value)}; });
    return 0;
}

int SPModbus::modbus_write_registers(int address, int count, const unsigned short* values)
{
    // The copy lets the request outlive the caller's buffer, as it is sent after this returns. A
    // negative count gives an empty list, where values + count would end before it starts.
    const std::vector<std::uint16_t> words(values, values + std::max(count, 0));
    queue(*this, "modbus_write_registers",
          {ModbusFunction::WriteMultipleRegisters, address, count, words}, [&] {
              // HostWords holds std::int64_t, so the iterator pair widens each 16-bit word as it
              // copies.
              return HostArgs{hostNumber(address), hostNumber(count),
                              HostArg(std::in_place_type<HostWords>, words.begin(), words.end())};
          });
    return 0;
}

// Bits are written from the start of bitTable_, and entries past the new ones keep their values
// from earlier replies.
int SPModbus::deliver_bits(tab_type table, const std::uint8_t* bits, unsigned int count)
{
    std::copy_n(bits, std::min<unsigned int>(count, maxBits), bitTable_);
    return process_payload(table, count);
}

// Holding and input registers share registerTable_, so a reply overwrites the start of the
// previous one and only the table argument tells the device which kind arrived. The copy must come
// first, because process_payload is passed no values, just the type and the count.
int SPModbus::deliver_registers(tab_type table, const std::uint16_t* words, unsigned int count)
{
    std::copy_n(words, std::min<unsigned int>(count, maxRegisters), registerTable_);
    return process_payload(table, count);
}
