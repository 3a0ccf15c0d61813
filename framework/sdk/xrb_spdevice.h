/*
 * Adds a serial line to the virtual device: overridable calls for polling, handling received
 * bytes, sending and opening or closing the port, plus the line state that derived drivers share.
 */
#pragma once

#include "framework/sdk/xrb_api.h"
#include "framework/sdk/xrb_vdevice.h"

enum EnumParity { PARITY_NONE, PARITY_ODD, PARITY_EVEN, PARITY_MARK, PARITY_SPACE };

// The host's device on a serial line: the line and its transactions.
class XRB_API XRBSPDevice : public XRBVDevice {
public:
    XRBSPDevice();
    ~XRBSPDevice() override;

    void Reset() override;
    void Init(std::weak_ptr<XRBController> controller, unsigned int dataId,
              const Json::Value& setting) override;

    // New virtual functions extend the inherited table, so their order is part of the host's ABI
    // as well.
    virtual int RefreshStatus();
    virtual int process(unsigned char* data, unsigned int length);
    virtual bool IsProcessing();
    virtual bool IsStalled();
    virtual int SendData(const unsigned char* data, unsigned int length);
    virtual int SendParityData(const unsigned char* data, unsigned int length, EnumParity parity);
    virtual bool OpenPort();
    virtual void ClosePort();

protected:
    int pollState_ = 0;
    bool protocolFlag_ = false;
    // SPModbus::LineBaudRate() falls back to this when the line settings hold 0.
    int baudRate_ = 9600;
};
