// The polling round as the host's Modbus layer may drive it: responses with
// any table contents and counts, delivered in whatever state the device is
// in, interleaved with RefreshStatus, control codes, snapshot reads, cache
// restores and value reads, on a device configured from the input (alarm
// and AI ids of any length, thresholds and change-report settings of any
// value). Allowed outcomes: the results and state changes of each
// response, and Get_Value's out_of_range.

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "alarms/alarm_signal_table.h"
#include "fuzz_host.h"
#include "fuzz_input.h"
#include "snapshot/measured_value_table.h"

namespace {

constexpr int operationsPerInput = 128;

// A snapshot key: a measured value's, an alarm's, one of the members of
// another kind, or any text.
std::string signalKey(FuzzInput& input)
{
    switch (input.Byte() % 4) {
    case 0:
        return measuredValueTable[input.Word() % measuredValueCount].name;
    case 1:
        return alarmSignalTable[input.Word() % alarmSignalCount].name;
    case 2:
        return input.Byte() % 2 ? "AlertArray" : "更新时间";
    default:
        return input.Text(12);
    }
}

XRBVDevice::BAOSetting changeReportSetting(FuzzInput& input)
{
    XRBVDevice::BAOSetting setting;
    const std::uint8_t rules = input.Byte();
    setting.absOn = rules & 1;
    setting.percentOn = rules & 2;
    setting.intervalOn = rules & 4;
    setting.absValue = input.Float();
    setting.percentValue = input.Float();
    setting.intervalMinutes = input.Float();
    setting.lastReportTime = static_cast<std::uint32_t>(input.Int());
    setting.lastValue = input.Float();
    return setting;
}

// Each value is read in its own statement: the order of the input is the
// order of the statements.
void configure(FuzzInput& input, FuzzHost& host)
{
    FuzzDevice& device = host.device;
    host.SelectMode(fuzzMode(input.Byte()));
    for (int i = input.Byte() % 8; i > 0; --i) {
        const char* name = alarmSignalTable[input.Word() % alarmSignalCount].name;
        device.alarmSignalIdMap_[name] = input.Text(12);
    }
    std::vector<std::string> aiIds;
    for (int i = input.Byte() % 4; i > 0; --i) {
        const std::string key = signalKey(input);
        aiIds.push_back(input.Text(12));
        device.aiSignalMap_[key] = {aiIds.back(), input.Text(8)};
    }
    SignalThresholdMap* const groups[] = {&device.upThresholdMap_, &device.up2ThresholdMap_,
                                          &device.lowThresholdMap_, &device.low2ThresholdMap_};
    for (int i = input.Byte() % 4; i > 0; --i) {
        SignalThresholdMap& group = *groups[input.Byte() % std::size(groups)];
        const std::string key = signalKey(input);
        const std::string alarmId = input.Text(8);
        const float threshold = input.Float();
        const float recoverValue = input.Float();
        const bool active = input.Byte() % 2 == 1;
        group[key] = SignalThreshold(alarmId, threshold, recoverValue, active, input.Int());
    }
    for (int i = input.Byte() % 3; i > 0; --i) {
        const std::uint8_t choice = input.Byte();
        const std::string id = choice < aiIds.size() ? aiIds[choice] : input.Text(12);
        device.baoSettingMap_[id] = changeReportSetting(input);
    }
}

int pollingState(FuzzInput& input)
{
    const std::uint8_t choice = input.Byte();
    if (choice < requestCount)
        return POLL_STATE_FIRST + choice;
    const int others[] = {IOCTL_WRITE_REGISTER, IOCTL_WRITE_REGISTERS, IOCTL_SIGNAL_310,
                          IOCTL_SIGNAL_320, 0, -1};
    const std::size_t other = choice - requestCount;
    return other < std::size(others) ? others[other] : input.Int();
}

// A response in the state it was delivered in: the region's request moves
// on, the last completes the round, a write reply sets the command status,
// anything else is ignored.
void checkResponse(int state, int result, const FuzzDevice& device)
{
    if (state >= POLL_STATE_FIRST && state < POLL_STATE_LAST) {
        require(result == 1 && device.pollState_ == state + 1, "a response moves the round on");
    } else if (state == POLL_STATE_LAST) {
        require(result == 0 && device.pollState_ == state, "the last response ends the round");
    } else if (state == IOCTL_WRITE_REGISTER || state == IOCTL_WRITE_REGISTERS) {
        require(result == 0 && device.pollState_ == state, "a write reply ends the write");
        require(device.ctrlStatus_ == CTRL_CONFIRMED || device.ctrlStatus_ == CTRL_NOT_CONFIRMED,
                "a write reply confirms or not");
    } else {
        require(result == 1 && device.pollState_ == state, "other responses are ignored");
    }
}

template <class Deliver>
void respond(FuzzHost& host, Deliver deliver)
{
    const int state = host.device.pollState_;
    checkResponse(state, deliver(), host.device);
}

void control(FuzzHost& host, int code, const void* in, int inLen)
{
    // Room for the whole snapshot text, made once: a megabyte per call
    // would cost more than the call.
    constexpr int room = 1 << 20;
    static const std::unique_ptr<char[]> out(new char[room]);
    int outRet = 0;
    host.device.DeviceIoControl(code, in, inLen, out.get(), room, outRet);
}

void operate(FuzzInput& input, FuzzHost& host, std::uint32_t& dataId)
{
    FuzzDevice& device = host.device;
    switch (input.Byte() % 11) {
    case 0:
        device.RefreshStatus();
        break;
    case 1:
        device.pollState_ = pollingState(input);
        break;
    case 2: {
        const auto table = static_cast<SPModbus::tab_type>(input.Byte() % 4);
        const std::vector<std::uint8_t> bits = input.Bytes(input.Word() % (SPModbus::maxBits + 64));
        respond(host, [&] { return device.deliver_bits(table, bits.data(), bits.size()); });
        break;
    }
    case 3: {
        const auto table = static_cast<SPModbus::tab_type>(input.Byte() % 4);
        std::vector<std::uint16_t> words(input.Word() % (SPModbus::maxRegisters + 16));
        for (auto& word : words)
            word = input.Word();
        respond(host, [&] { return device.deliver_registers(table, words.data(), words.size()); });
        break;
    }
    case 4: {
        // What is left in the tables, delivered again with any count.
        const auto table = static_cast<SPModbus::tab_type>(input.Byte() % 4);
        const auto count = static_cast<unsigned int>(input.Int());
        respond(host, [&] { return device.process_payload(table, count); });
        break;
    }
    case 5: {
        const std::uint16_t words[] = {input.Word(), input.Word()};
        control(host, IOCTL_WRITE_REGISTER, words, sizeof words);
        break;
    }
    case 6: {
        const std::vector<std::uint8_t> words = input.Bytes(input.Byte());
        control(host, IOCTL_WRITE_REGISTERS, words.data(), static_cast<int>(words.size()));
        break;
    }
    case 7: {
        const std::string payload = input.Text(64);
        control(host, input.Byte() % 2 ? IOCTL_SIGNAL_310 : IOCTL_SIGNAL_320, payload.data(),
                static_cast<int>(payload.size()));
        break;
    }
    case 8: {
        const int codes[] = {IOCTL_GET_JSON_TEXT, IOCTL_GET_JSON_VALUE, 802};
        control(host, codes[input.Byte() % std::size(codes)], nullptr, 0);
        break;
    }
    case 9: {
        const std::vector<std::uint8_t> record = input.Bytes(sizeof(qzd470_Data_t));
        require(device.LoadFromCache(record.data(), static_cast<int>(record.size())),
                "a record of the right length is restored");
        std::memcpy(&dataId, record.data(), sizeof dataId);
        break;
    }
    default:
        const unsigned int index = input.Word();
        try {
            device.Get_Value(index, input.Text(8));
        } catch (const std::out_of_range&) {
        }
        break;
    }
    host.DropRequests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    std::uint32_t dataId = 7;
    FuzzHost host(dataId);
    configure(input, host);
    for (int operation = 0; operation < operationsPerInput && !input.Empty(); ++operation) {
        operate(input, host, dataId);
        require(host.device.record_.dataId == dataId, "only a restore changes the data id");
    }
    return 0;
}
