// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_faults.h"

#include "backends/sim/sim_xu_protocol.h"

namespace {

struct NamedFault {
    const char* name;
    SimFault fault;
};

// Table order is the order SimFaultNames returns and ParseSimFault searches; kNone has no entry,
// so it has no name to list.
constexpr NamedFault kNamedFaults[] = {
    {"handshake", SimFault::kHandshake}, {"write", SimFault::kWrite},
    {"verify", SimFault::kVerify},       {"gone", SimFault::kGone},
    {"stale", SimFault::kStale},         {"no-return", SimFault::kNoReturn},
    {"pulled", SimFault::kPulled},       {"held", SimFault::kHeld},
    {"bounce", SimFault::kBounce},
};

constexpr uint32_t kPulledAfterRequests = 6 + 3 + 40;

}  // namespace

std::vector<std::string> SimFaultNames() {
    std::vector<std::string> names;
    for (const NamedFault& named : kNamedFaults) {
        names.emplace_back(named.name);
    }
    return names;
}

// The match is exact and case-sensitive, so "Write" gives nothing rather than kWrite.
std::optional<SimFault> ParseSimFault(const std::string& name) {
    if (name.empty()) {
        return SimFault::kNone;
    }
    for (const NamedFault& named : kNamedFaults) {
        if (name == named.name) {
            return named.fault;
        }
    }
    return std::nullopt;
}

// Only the camera's model or hold state changes here; kNone and kGone leave the camera as it was.
void InjectSimFault(SimFault fault, SimCamera& camera) {
    SimXuModel& model = camera.Model();
    switch (fault) {
        case SimFault::kHandshake:
            // The host then reads this value instead of the model's normal handshake answer.
            model.SetHandshakeAnswer(0x00);
            break;
        case SimFault::kWrite:
            // Per the enum, the second data packet of each transfer is refused with kSimStall, as
            // a stalled pipe would answer.
            model.FailRequest(kCtlData, 2, kSimStall);
            break;
        case SimFault::kVerify:
            // Per the enum, every read-back then has its first byte inverted, so verification
            // fails although the write was accepted.
            model.CorruptReadBack(0);
            break;
        case SimFault::kStale:
            model.SetRestart(SimRestart::kOldFirmware);
            break;
        case SimFault::kNoReturn:
            model.SetRestart(SimRestart::kNever);
            break;
        case SimFault::kHeld:
            camera.HoldElsewhere("another program (simulated)");
            break;
        case SimFault::kPulled:
            // The open sequence, the transfer's opening and 40 data packets, then nothing.
            model.VanishAfter(kPulledAfterRequests);
            break;
        case SimFault::kNone:
        case SimFault::kGone:
        case SimFault::kBounce:  // the platform's doing: it takes the camera off and back
            break;
    }
}
