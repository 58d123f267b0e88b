// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "backends/sim/sim_xu_protocol.h"

namespace {

// Most significant byte first, e.g. 00 00 10 00 gives 0x1000.
uint32_t BigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Upper-case hex with a 0x prefix; the 16-byte buffer holds the longest, "0xFFFFFFFF", with its
// terminator.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

// displayVersion_ starts at the configured value and only Restart replaces it.
SimFirmware::SimFirmware(const SimXuConfig& config)
    : config_(config), displayVersion_(config.displayVersion) {}

// Each control's size and its settable and gettable flags: init, begin, end and header are
// write-only, version is read-only, and the rest go both ways.
std::optional<SimFirmware::Control> SimFirmware::ControlOf(uint32_t selector) const {
    switch (selector) {
        case kCtlInit:
        case kCtlBegin:
        case kCtlEnd:
            return Control{1, true, false};
        case kCtlHandshake:
            return Control{1, true, true};
        case kCtlVersion:
            return Control{2, false, true};
        case kCtlHeader:
            return Control{kSimHeaderSize, true, false};
        case kCtlData:
            return Control{config_.packetLength, true, true};
        case kCtlDisplayVersion:
            return Control{config_.displayVersionSize, true, true};
        default:
            return std::nullopt;
    }
}

// Checks run in order: the control exists, then size queries pass for any existing control, then
// direction, then exact length.
Status SimFirmware::Admit(SimDirection direction, uint32_t selector, uint32_t length) {
    const std::optional<Control> control = ControlOf(selector);
    if (!control) {
        return ProtocolError(selector, "no such control");
    }
    if (direction == SimDirection::kSizeQuery) {
        return kSOk;
    }
    if (!(direction == SimDirection::kSet ? control->settable : control->gettable)) {
        return ProtocolError(selector, direction == SimDirection::kSet ? "control is read-only"
                                                                       : "control is write-only");
    }
    // The length must match exactly, e.g. a 16-byte set on the 32-byte data control is refused,
    // not padded.
    if (length != control->size) {
        return ProtocolError(selector, "length " + std::to_string(length) +
                                           " but the control holds " +
                                           std::to_string(control->size));
    }
    return kSOk;
}

// 0 for an unknown selector, which Admit has already refused.
uint32_t SimFirmware::ControlSize(uint32_t selector) const {
    const std::optional<Control> control = ControlOf(selector);
    return control ? control->size : 0;
}

// Every refusal is logged and returned as a stall; the refused step leaves the device state as it
// was.
Status SimFirmware::ProtocolError(uint32_t selector, const std::string& what) {
    errors_.push_back("selector " + std::to_string(selector) + ": " + what);
    return kSimStall;
}

// transfer_.done is the byte offset from the header's address already served, so it is also where
// the next packet starts.
std::optional<uint32_t> SimFirmware::ReadBackPosition() const {
    if (transfer_.stage != Stage::kAnnounced || !transfer_.readBack) {
        return std::nullopt;
    }
    return transfer_.done;
}

// With no version carried by the last firmware segment, or when restarting on the old firmware,
// the displayed version stays as it was.
void SimFirmware::Restart(bool onNewFirmware) {
    if (receivedVersion_ && onNewFirmware) {
        displayVersion_ = *receivedVersion_;
    }
}

// Prefilled with 0xFF, so a kind never written reads as erased flash without creating its memory.
std::vector<uint8_t> SimFirmware::Memory(uint8_t kind, uint32_t address, uint32_t length) const {
    std::vector<uint8_t> bytes(length, 0xFF);
    const auto found = memory_.find(kind);
    if (found != memory_.end()) {
        found->second.Read(address, bytes.data(), length);
    }
    return bytes;
}

// Assumes Admit has passed, so data holds the control's full size; among settable selectors only
// the display-version control reaches the default branch.
Status SimFirmware::Set(uint32_t selector, const uint8_t* data) {
    if (data == nullptr) {
        return ProtocolError(selector, "set without data");
    }
    switch (selector) {
        case kCtlInit:
            return OnInitControl(data[0]);
        case kCtlHandshake:
            return OnHandshakeWrite(data[0]);
        case kCtlBegin:
            return OnBegin(data[0]);
        case kCtlHeader:
            return OnHeader(data);
        case kCtlData:
            return OnDataOut(data);
        case kCtlEnd:
            return OnEnd(data[0]);
        default:
            return OnDisplayVersionRequest(data);
    }
}

// After Admit, only the display-version control reaches the default branch, since version is the
// only other gettable control and it has its own case.
Status SimFirmware::Get(uint32_t selector, uint8_t* data) {
    if (data == nullptr) {
        return ProtocolError(selector, "get without buffer");
    }
    switch (selector) {
        case kCtlHandshake:
            return OnHandshakeRead(data);
        case kCtlVersion:
            return OnVersionRead(data);
        case kCtlData:
            return OnDataIn(data);
        default:
            return OnDisplayVersionRead(data);
    }
}

Status SimFirmware::OnInitControl(uint8_t command) {
    if (command == kSimInitialise) {
        // A new handshake may start; a running session and transfer carry on, so a host that
        // probes the device again in the middle of a download does not break it.
        initialised_ = true;
        handshake_ = Handshake::kIdle;
        return kSOk;
    }
    // Initialise has no precondition, but reset needs a completed handshake.
    if (command != kSimReset) {
        return ProtocolError(kCtlInit, "unknown command " + Hex(command));
    }
    if (!session_) {
        return ProtocolError(kCtlInit, "reset before the handshake");
    }
    // A reset clears the session, handshake, transfer and armed version request, but keeps memory
    // and the received version so Restart can still use them.
    initialised_ = false;
    handshake_ = Handshake::kIdle;
    session_ = false;
    transfer_ = Transfer{};
    displayVersionArmed_ = false;
    ++resets_;
    return kSOk;
}

// The host's sequence is initialise, hello write, answer read, hello-done write; a repeated hello
// just waits for a new read.
Status SimFirmware::OnHandshakeWrite(uint8_t command) {
    if (command == kSimHello) {
        if (!initialised_) {
            return ProtocolError(kCtlHandshake, "handshake before initialise");
        }
        handshake_ = Handshake::kAwaitingRead;
        return kSOk;
    }
    if (command == kSimHelloDone) {
        // kAnswered is only set by OnHandshakeRead, so hello-done without reading the answer is
        // refused.
        if (handshake_ != Handshake::kAnswered) {
            return ProtocolError(kCtlHandshake, "handshake completed before it was answered");
        }
        handshake_ = Handshake::kIdle;
        session_ = true;
        return kSOk;
    }
    return ProtocolError(kCtlHandshake, "unknown command " + Hex(command));
}

Status SimFirmware::OnHandshakeRead(uint8_t* answer) {
    // One hello admits one read; a second read sees kAnswered and is refused.
    if (handshake_ != Handshake::kAwaitingRead) {
        return ProtocolError(kCtlHandshake, "handshake read without a handshake");
    }
    *answer = kSimHelloAnswer;
    handshake_ = Handshake::kAnswered;
    return kSOk;
}

// Low byte first, e.g. versionWord 2 is answered as 02 00.
Status SimFirmware::OnVersionRead(uint8_t* word) {
    if (!session_) {
        return ProtocolError(kCtlVersion, "version read before the handshake");
    }
    word[0] = static_cast<uint8_t>(config_.versionWord);
    word[1] = static_cast<uint8_t>(config_.versionWord >> 8);
    return kSOk;
}

Status SimFirmware::OnBegin(uint8_t command) {
    if (command != kSimBegin) {
        return ProtocolError(kCtlBegin, "unknown command " + Hex(command));
    }
    if (!session_) {
        return ProtocolError(kCtlBegin, "begin before the handshake");
    }
    // A host that gave up on a transfer starts the next one with a begin: the old one is dropped.
    transfer_ = Transfer{};
    transfer_.stage = Stage::kBegun;
    return kSOk;
}

// A header is only accepted straight after a begin, and only one per transfer.
Status SimFirmware::OnHeader(const uint8_t* header) {
    if (transfer_.stage != Stage::kBegun) {
        return ProtocolError(kCtlHeader, transfer_.stage == Stage::kNone
                                             ? "header without begin"
                                             : "second header in one transfer");
    }
    // The checksum is the sum of all bytes but the last, modulo 256, and the last byte must be its
    // complement, e.g. a sum of 0x37 needs 0xC8.
    uint8_t sum = 0;
    for (uint32_t i = 0; i + 1 < kSimHeaderSize; ++i) {
        sum = static_cast<uint8_t>(sum + header[i]);
    }
    if (header[kSimHeaderSize - 1] != static_cast<uint8_t>(~sum)) {
        return ProtocolError(kCtlHeader, "bad checksum " + Hex(header[kSimHeaderSize - 1]) +
                                             ", expected " + Hex(static_cast<uint8_t>(~sum)));
    }
    transfer_.stage = Stage::kAnnounced;
    transfer_.readBack = (header[0] & kSimReadBack) != 0;
    // The read-back flag is stripped so that a write and its read-back address the same memory
    // kind.
    transfer_.kind = static_cast<uint8_t>(header[0] & ~kSimReadBack);
    transfer_.address = BigEndian32(header + 1);
    transfer_.count = BigEndian32(header + 5);
    transfer_.done = 0;
    return kSOk;
}

Status SimFirmware::OnDataOut(const uint8_t* packet) {
    if (transfer_.stage != Stage::kAnnounced || transfer_.readBack) {
        return ProtocolError(kCtlData, "data packet without a write header");
    }
    const uint32_t size = config_.packetLength;
    // Only whole packets are taken, so a write's count must be a multiple of the packet length for
    // End to accept it: count 40 with 32-byte packets leaves 8 bytes, and the second packet is
    // refused.
    if (transfer_.count - transfer_.done < size) {
        return ProtocolError(
            kCtlData, "packet beyond the announced count " + std::to_string(transfer_.count));
    }
    // operator[] creates the kind's memory on its first write.
    memory_[transfer_.kind].Write(transfer_.address + transfer_.done, packet, size);
    transfer_.done += size;
    return kSOk;
}

Status SimFirmware::OnDataIn(uint8_t* packet) {
    if (transfer_.stage != Stage::kAnnounced || !transfer_.readBack) {
        return ProtocolError(kCtlData, "data read without a read-back header");
    }
    if (transfer_.done >= transfer_.count) {
        return ProtocolError(kCtlData,
                             "read beyond the announced count " + std::to_string(transfer_.count));
    }
    const uint32_t size = config_.packetLength;
    // The last packet may be short, e.g. count 40 with 32-byte packets serves 32 and then 8 bytes
    // followed by 24 bytes of 0xFF.
    const uint32_t served = std::min(size, transfer_.count - transfer_.done);
    std::memset(packet, 0xFF, size);
    auto found = memory_.find(transfer_.kind);
    if (found != memory_.end()) {
        found->second.Read(transfer_.address + transfer_.done, packet, served);
    }
    transfer_.done += served;
    return kSOk;
}

Status SimFirmware::OnEnd(uint8_t command) {
    if (command != kSimEnd) {
        return ProtocolError(kCtlEnd, "unknown command " + Hex(command));
    }
    if (transfer_.stage != Stage::kAnnounced) {
        return ProtocolError(kCtlEnd, "end without a header");
    }
    // The transfer must be served exactly, so a host that stops early gets a refusal.
    if (transfer_.done != transfer_.count) {
        return ProtocolError(kCtlEnd, "end after " + std::to_string(transfer_.done) + " of " +
                                          std::to_string(transfer_.count) + " bytes");
    }
    // The version word is read big-endian from the segment at kSimFirmwareVersionOffset past the
    // transfer's address, before transfer_ is cleared; a segment too short to hold it leaves no
    // received version.
    if (!transfer_.readBack && transfer_.kind == kSimFirmwareSegment) {
        receivedVersion_.reset();
        if (transfer_.count >= kSimFirmwareVersionOffset + 2) {
            uint8_t word[2];
            memory_[transfer_.kind].Read(transfer_.address + kSimFirmwareVersionOffset, word, 2);
            receivedVersion_ = static_cast<uint16_t>(word[0] << 8 | word[1]);
        }
    }
    transfer_ = Transfer{};
    return kSOk;
}

// The request bytes must be followed by zeros up to the full control size; a control smaller than
// the request can never be armed.
Status SimFirmware::OnDisplayVersionRequest(const uint8_t* request) {
    constexpr uint32_t kRequestSize = sizeof kSimDisplayVersionRequest;
    const uint32_t size = config_.displayVersionSize;
    const bool valid =
        size >= kRequestSize &&
        std::memcmp(request, kSimDisplayVersionRequest, kRequestSize) == 0 &&
        std::all_of(request + kRequestSize, request + size, [](uint8_t byte) { return byte == 0; });
    if (!valid) {
        return ProtocolError(kCtlDisplayVersion, "not a version request");
    }
    displayVersionArmed_ = true;
    return kSOk;
}

// Each request arms exactly one read; the answer is the version low byte first, zero-padded, with
// only the low byte when the control is one byte long.
Status SimFirmware::OnDisplayVersionRead(uint8_t* answer) {
    if (!displayVersionArmed_) {
        return ProtocolError(kCtlDisplayVersion, "version read without a request");
    }
    displayVersionArmed_ = false;
    std::memset(answer, 0, config_.displayVersionSize);
    answer[0] = static_cast<uint8_t>(displayVersion_);
    if (config_.displayVersionSize > 1) {
        answer[1] = static_cast<uint8_t>(displayVersion_ >> 8);
    }
    return kSOk;
}
