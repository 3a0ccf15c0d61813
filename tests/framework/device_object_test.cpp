/*
 * Checks what the host relies on in a device object: its state after construction, the answers of
 * its inline members, its error hook and the order of its virtual functions. The state tests read
 * members straight from a DeviceProbe, or from a HostedDevice where calls to the controller matter
 * too. The table test turns pointers to member into slot numbers through slotOf, so it holds only
 * under the Itanium C++ ABI, and names the function that moved.
 */
#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

#include "support/device_probe.h"

namespace {

TEST(DeviceObject, NewDeviceHasItsConstructorDefaults)
{
    DeviceProbe device;
    EXPECT_EQ(device.b_mode_, 1);
    const qzd470_Data_t zero{};
    // Comparing bytes instead of members makes a nonzero value show up wherever it stands in the
    // record.
    EXPECT_EQ(std::memcmp(&device.record_, &zero, sizeof zero), 0);
    EXPECT_TRUE(device.jsonData_.isNull());
    EXPECT_TRUE(device.jsonTime_.is_not_a_date_time());
    EXPECT_TRUE(device.alarmSignalIdMap_.empty());
    EXPECT_TRUE(device.aiSignalMap_.empty());
    EXPECT_TRUE(device.thresholdIdMap_.empty());
    EXPECT_TRUE(device.thresholdNameMap_.empty());
    EXPECT_TRUE(device.upThresholdMap_.empty());
    EXPECT_TRUE(device.up2ThresholdMap_.empty());
    EXPECT_TRUE(device.lowThresholdMap_.empty());
    EXPECT_TRUE(device.low2ThresholdMap_.empty());
    EXPECT_EQ(device.ctrlStatus_, CTRL_PENDING);
    EXPECT_EQ(device.ctrlExpected_, -1);
    EXPECT_EQ(device.ctrlReserved_, 0);
    EXPECT_EQ(device.DeviceType(), "qzd470");
    EXPECT_EQ(device.baudRate_, 9600);
    EXPECT_TRUE(device.protocolFlag_);
    EXPECT_FALSE(device.dataReady_);
}

TEST(DeviceObject, InlineHostMembersAnswerAsTheSdkDefines)
{
    DeviceProbe device;
    device.dataId_ = 4711;
    device.useControllerDb_ = true;
    EXPECT_EQ(device.DataId(), 4711u);
    EXPECT_TRUE(device.UseControllerDb());
    EXPECT_EQ(device.GetChildVDevice(0), nullptr);
    EXPECT_EQ(device.GetChildVDevice(12345), nullptr);
    EXPECT_TRUE(device.GetAllChildVDevices().empty());
    for (unsigned int index : {0u, 99u}) {
        try {
            // The qualified name switches off virtual dispatch, so the body in VDeviceInterface
            // runs even where a derived class overrides it.
            device.VDeviceInterface::Get_Value(index, "any");
            FAIL() << "the default Get_Value returned";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "数据未就绪");
        }
    }
    // A const object without an initialiser compiles only if its class supplies the defaults
    // itself, so this declaration is part of the check.
    const XRBVDevice::BAOSetting setting;
    EXPECT_FALSE(setting.absOn);
    EXPECT_FALSE(setting.percentOn);
    EXPECT_FALSE(setting.intervalOn);
}

TEST(DeviceObject, OnErrorPrintsItsLineAndChangesNothing)
{
    HostedDevice hosted;
    // 23 is a mark unlike a fresh state: if on_error moved or reset the poll state, the comparison
    // after the loop would fail.
    hosted.device.pollState_ = 23;
    for (int i = 0; i < 2; ++i) {
        // Starts at -1 so that the expected 0 must come from on_error.
        int result = -1;
        const std::string out = capturedOutput([&] { result = hosted.device.on_error(); });
        EXPECT_EQ(out, "SPModbus get error\n");
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(hosted.device.pollState_, 23);
    EXPECT_TRUE(hosted.controller->calls.empty());
}

TEST(DeviceObject, GenericDeviceAloneIsAbstract)
{
    // The inner parentheses keep the commas of the template arguments from splitting the macro's
    // argument.
    EXPECT_TRUE((std::is_abstract_v<UniDataDevice<qzd470_Data_t, SPModbus, 5156>>));
    EXPECT_FALSE(std::is_abstract_v<qzd470>);
    EXPECT_TRUE(std::has_virtual_destructor_v<XRBSPDevice>);
}

// The slot of a virtual member function in the table, read from the
// Itanium C++ ABI form of a pointer to member (ARM keeps the virtual flag
// in the adjustment instead of the pointer).
template <class F>
std::ptrdiff_t slotOf(F function)
{
    // The two words of a pointer to member. For a virtual function the first is 1 plus the byte
    // offset into the table: with 8-byte pointers, 17 means offset 16 and so slot 2.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } form;
    static_assert(sizeof(F) == sizeof form, "Itanium pointer to member");
    // A pointer to member can't be cast to an integer, so its bytes are copied out.
    std::memcpy(&form, &function, sizeof form);
#if defined(__arm__)
    EXPECT_EQ(form.adjustment & 1, 1) << "not virtual";
    // Here the offset stands without the added 1, so with 4-byte pointers 16 is slot 4 and nothing
    // is subtracted.
    return static_cast<std::ptrdiff_t>(form.pointer / sizeof(void*));
#else
    EXPECT_EQ(form.pointer & 1, 1u) << "not virtual";
    return static_cast<std::ptrdiff_t>((form.pointer - 1) / sizeof(void*));
#endif
}

// Compiled callers reach a virtual function by its slot number, so one that is inserted, removed
// or moved shifts those declared after it. The two aliases pick one LoadFromCache overload each,
// since the address of an overloaded function needs a target type.
TEST(DeviceObject, VirtualOperationsStandInTheHostsOrder)
{
    using LoadText = bool (VDeviceInterface::*)(const std::string&);
    using LoadBytes = bool (VDeviceInterface::*)(const unsigned char*, int);
    // The destructor takes slots 8 and 9 (complete and deleting).
    const std::pair<const char*, std::ptrdiff_t> slots[] = {
        {"Get_Value", slotOf(&VDeviceInterface::Get_Value)},
        {"LoadFromCache(text)", slotOf(static_cast<LoadText>(&VDeviceInterface::LoadFromCache))},
        {"LoadFromCache(bytes)", slotOf(static_cast<LoadBytes>(&VDeviceInterface::LoadFromCache))},
        {"DataId", slotOf(&VDeviceInterface::DataId)},
        {"DeviceType", slotOf(&VDeviceInterface::DeviceType)},
        {"DeviceIoControl", slotOf(&VDeviceInterface::DeviceIoControl)},
        {"RoundDone", slotOf(&VDeviceInterface::RoundDone)},
        {"UseControllerDb", slotOf(&VDeviceInterface::UseControllerDb)},
        {"Reset", slotOf(&XRBVDevice::Reset) - 2},
        {"InitV", slotOf(&XRBVDevice::InitV) - 2},
        {"Init", slotOf(&XRBVDevice::Init) - 2},
        {"InitSetting", slotOf(&XRBVDevice::InitSetting) - 2},
        {"IsSupportDevice", slotOf(&XRBVDevice::IsSupportDevice) - 2},
        {"GetChildVDevice", slotOf(&XRBVDevice::GetChildVDevice) - 2},
        {"GetAllChildVDevices", slotOf(&XRBVDevice::GetAllChildVDevices) - 2},
        {"SendSP", slotOf(&XRBVDevice::SendSP) - 2},
        {"SendDelayData", slotOf(&XRBVDevice::SendDelayData) - 2},
        {"SendDoData", slotOf(&XRBVDevice::SendDoData) - 2},
        {"ReadDi", slotOf(&XRBVDevice::ReadDi) - 2},
        {"ReadAi", slotOf(&XRBVDevice::ReadAi) - 2},
        {"Get_SP_Value", slotOf(&XRBVDevice::Get_SP_Value) - 2},
        {"RefreshStatus", slotOf(&XRBSPDevice::RefreshStatus) - 2},
        {"process", slotOf(&XRBSPDevice::process) - 2},
        {"IsProcessing", slotOf(&XRBSPDevice::IsProcessing) - 2},
        {"IsStalled", slotOf(&XRBSPDevice::IsStalled) - 2},
        {"SendData", slotOf(&XRBSPDevice::SendData) - 2},
        {"SendParityData", slotOf(&XRBSPDevice::SendParityData) - 2},
        {"OpenPort", slotOf(&XRBSPDevice::OpenPort) - 2},
        {"ClosePort", slotOf(&XRBSPDevice::ClosePort) - 2},
        {"process_payload", slotOf(&SPModbus::process_payload) - 2},
        {"on_error", slotOf(&SPModbus::on_error) - 2},
        {"RunCheckThreshold", slotOf(&qzd470::RunCheckThreshold) - 2},
        {"GenJsonData", slotOf(&qzd470::GenJsonData) - 2},
    };
    // Row i must come out as i. Rows from Reset on have 2 taken off for the destructor's pair, so
    // Reset in slot 10 counts as 8 and the list runs on without a gap.
    for (std::size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i].second, static_cast<std::ptrdiff_t>(i)) << slots[i].first;
}

}  // namespace
