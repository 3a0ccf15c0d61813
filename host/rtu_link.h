#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

#include "framework/sdk/sp_modbus.h"
#include "host/modbus_link.h"
#include "host/link_route.h"

typedef struct _modbus modbus_t;

// A genset controller on a Modbus RTU serial line, through libmodbus. Reads
// go through libmodbus's own calls; writes are sent raw, so that the
// controller's echo reaches the device as it came, whether or not it
// matches what was written.
//
// A request starts on a quiet line: the one after a failed transaction
// first drains the line until it has been silent for a response timeout (or
// the link's end does, when no request came after it, so that the next
// program on the line starts on a quiet one too), and each request waits
// until the line has been quiet for the silence that ends a frame, then
// drops whatever it holds. So noise that follows a reply a little later, or
// a late reply that arrives before the next request goes out, is never
// taken for an answer. A reply that arrives after it cannot be told from
// the answer on an RTU line, which carries no transaction number: the
// response timeout must exceed the controller's slowest reply.
//
// A serial device that is gone is closed, and opened again by its name at
// a later transaction: a response timeout after the loss, then after twice
// the wait before each time, 5 s at most (or the response timeout); the
// loss and the return go to notices, once each. A pseudo-terminal that is
// gone never comes back, and its number goes to the next one any program
// makes, where every way to it then leads. So it is opened again only
// through a symbolic link on the way to it that has been made anew since it
// was opened (as a restarted socat makes its link= name): the link named or
// any link met resolving the name, a folder's or an inner one of a chain.
// Reached through no link, it is lost for good. Whether the device is a
// pseudo-terminal is told by the device opened, not by its name.
//
// The pace of reopening ends early when stopRequested says so; the quiet
// that a request needs does not, nor does a transaction on the line. The
// signals that ask for a stop, heldSignals, are held off while libmodbus
// waits for a reply, until a stop is requested: one would cut that wait
// short, and libmodbus would wait again, where select() does not give back
// the time left (as under qemu-arm) for a whole response timeout again,
// long enough for a late reply to get in. Once a stop is requested they
// are let through, so that one that ends the program is not kept waiting.
class RtuLink : public ModbusLink {
public:
    // Opens and sets up the line; throws std::runtime_error saying why it
    // could not.
    RtuLink(const std::string& device, int baudRate, const ModbusLineSettings& line,
            int responseTimeoutMs, std::ostream& notices, std::function<bool()> stopRequested,
            const sigset_t& heldSignals);
    ~RtuLink() override;
    RtuLink(const RtuLink&) = delete;
    RtuLink& operator=(const RtuLink&) = delete;

    ModbusReply Transact(const ModbusRequest& request) override;
    std::string LostForGood() const override { return lostForGood_; }

private:
    using Clock = std::chrono::steady_clock;

    int Exchange(const ModbusRequest& request, ModbusReply& reply);
    int Read(const ModbusRequest& request, ModbusReply& reply);
    int Write(const ModbusRequest& request, ModbusReply& reply);
    void DropStaleBytes();
    void Recover(int error);
    void AwaitSilence(std::chrono::milliseconds quiet);
    bool AwaitByte(Clock::time_point until);
    bool Reopen(std::string& whyNot);
    bool WayMadeAnew(std::string& whyNot) const;
    void PauseUntil(Clock::time_point when);
    bool Stopping() const;
    void NoteOpened();

    std::string device_;
    modbus_t* context_;
    int slaveId_;
    std::chrono::milliseconds responseTimeout_;
    Clock::duration frameSilence_;  // 3.5 characters, or fixed on a fast line
    std::ostream& notices_;
    std::function<bool()> stopRequested_;
    sigset_t heldSignals_;
    bool open_ = true;
    std::chrono::milliseconds reopenWait_{};  // from the last attempt to the next
    Clock::time_point nextReopen_{};
    bool pseudoTerminal_ = false;  // the device last opened
    // The way to it, when it is a pseudo-terminal; no links when none are
    // known to lead to it.
    LinkRoute wayToPseudoTerminal_;
    Clock::time_point lastByteAt_{};  // or the end of the last transaction
    bool silenceOwed_ = false;        // by a failed request, to the next one
    std::string lostForGood_;
};
