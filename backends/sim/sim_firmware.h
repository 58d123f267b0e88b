// SPDX-License-Identifier: Apache-2.0
#pragma once

// The firmware of the simulated camera: the device's side of the extension-unit command set in
// UVC terms (SET_CUR, GET_CUR, GET_LEN on one extension unit), kept free of kernel streaming so
// that a USB device emulator can serve it as it stands. It checks the host's every step
// strictly and records what it refused. Its harness (SimXuModel) serialises the requests and
// adds what a test asks of a device: faults, turnaround, the traffic log.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backends/sim/sim_memory.h"
#include "device/status.h"

// A request the device refuses, answered as a stalled control pipe is (ERROR_GEN_FAILURE).
inline constexpr Status kSimStall = static_cast<Status>(0x8007001Fu);

struct SimXuConfig {
    uint32_t packetLength = 32;        // size of control 6, the data packet
    uint32_t displayVersionSize = 64;  // size of control 9
    uint16_t versionWord = 2;          // control 3; 1 is a device that needs boot software
    uint16_t displayVersion = 0x0213;  // the answer to the control-9 version request
};

enum class SimDirection { kSet, kGet, kSizeQuery };

class SimFirmware {
  public:
    explicit SimFirmware(const SimXuConfig& config);

    // Whether the unit takes a request of that direction and length on the selector: the
    // control exists, may be read or written so, and is exactly that long. A refusal is a
    // protocol error.
    Status Admit(SimDirection direction, uint32_t selector, uint32_t length);
    // What the device does with an admitted set or get.
    Status Set(uint32_t selector, const uint8_t* data);
    Status Get(uint32_t selector, uint8_t* data);
    // The control's size, for an admitted size query.
    uint32_t ControlSize(uint32_t selector) const;

    // Where in its segment the next read-back packet starts; nothing outside a read-back.
    std::optional<uint32_t> ReadBackPosition() const;
    // The device starts again after its reset: running the firmware it received, whose version
    // word it then displays, or the old one.
    void Restart(bool onNewFirmware);

    std::vector<uint8_t> Memory(uint8_t kind, uint32_t address, uint32_t length) const;
    uint32_t ResetCount() const { return resets_; }
    const std::vector<std::string>& ProtocolErrors() const { return errors_; }
    bool Initialised() const { return initialised_; }
    bool SessionOpen() const { return session_; }  // initialised and handshake completed
    bool TransferOpen() const { return transfer_.stage != Stage::kNone; }

  private:
    enum class Handshake { kIdle, kAwaitingRead, kAnswered };
    enum class Stage { kNone, kBegun, kAnnounced };
    struct Transfer {
        Stage stage = Stage::kNone;
        bool readBack = false;
        uint8_t kind = 0;
        uint32_t address = 0;
        uint32_t count = 0;
        uint32_t done = 0;
    };
    struct Control {
        uint32_t size;
        bool settable;
        bool gettable;
    };

    std::optional<Control> ControlOf(uint32_t selector) const;
    Status ProtocolError(uint32_t selector, const std::string& what);

    Status OnInitControl(uint8_t command);
    Status OnHandshakeWrite(uint8_t command);
    Status OnHandshakeRead(uint8_t* answer);
    Status OnVersionRead(uint8_t* word);
    Status OnBegin(uint8_t command);
    Status OnHeader(const uint8_t* header);
    Status OnDataOut(const uint8_t* packet);
    Status OnDataIn(uint8_t* packet);
    Status OnEnd(uint8_t command);
    Status OnDisplayVersionRequest(const uint8_t* request);
    Status OnDisplayVersionRead(uint8_t* answer);

    const SimXuConfig config_;
    bool initialised_ = false;
    Handshake handshake_ = Handshake::kIdle;
    bool session_ = false;
    Transfer transfer_;
    bool displayVersionArmed_ = false;
    uint16_t displayVersion_;
    std::optional<uint16_t> receivedVersion_;  // carried by the last firmware segment written
    uint32_t resets_ = 0;
    std::map<uint8_t, SimMemory> memory_;
    std::vector<std::string> errors_;
};
