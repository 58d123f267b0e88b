// SPDX-License-Identifier: Apache-2.0
#include "tests/e2e/uvc_camera_function.h"

#include <algorithm>

#include "backends/sim/sim_xu_protocol.h"
#include "tests/e2e/uvc_camera_descriptors.h"

namespace {

// Masks and values of bmRequestType: bit 7 is the direction, bits 5 and 6 the type, bits 0 to 4
// the recipient.
constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeClass = 0x20;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kRecipientInterface = 0x01;

constexpr uint8_t kGetStatus = 0x00;
constexpr uint8_t kClearFeature = 0x01;
constexpr uint8_t kSetFeature = 0x03;
constexpr uint8_t kSetAddress = 0x05;
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kGetConfiguration = 0x08;
constexpr uint8_t kSetConfiguration = 0x09;
constexpr uint8_t kGetInterface = 0x0A;
constexpr uint8_t kSetInterface = 0x0B;

constexpr uint8_t kDescriptorDevice = 0x01;
constexpr uint8_t kDescriptorConfiguration = 0x02;
constexpr uint8_t kDescriptorString = 0x03;

constexpr uint8_t kUvcSetCur = 0x01;
constexpr uint8_t kUvcGetCur = 0x81;
constexpr uint8_t kUvcGetMin = 0x82;
constexpr uint8_t kUvcGetMax = 0x83;
constexpr uint8_t kUvcGetLen = 0x85;
constexpr uint8_t kUvcGetInfo = 0x86;
constexpr uint8_t kUvcGetDef = 0x87;
constexpr uint8_t kInfoGetSet = 0x03;  // GET and SET supported

constexpr uint8_t kVcRequestErrorCode = 0x02;
constexpr uint8_t kVsProbe = 0x01;
constexpr uint8_t kVsCommit = 0x02;
constexpr uint16_t kProbeSize = 34;  // video probe and commit of UVC 1.1

// Cuts the answer to wLength and never pads it. For example, the 18-byte device descriptor asked
// for with wLength 8 goes out as its first 8 bytes.
ControlReply Answer(std::vector<uint8_t> data, uint16_t length) {
    if (data.size() > length) {
        data.resize(length);
    }
    return {false, std::move(data)};
}

// An empty, non-stalled reply: the status stage of an OUT request, or an IN request answered with
// no data.
ControlReply Ack() {
    return {};
}

ControlReply Stall() {
    return {true, {}};
}

// Writes low byte first, as USB and UVC fields are laid out; 0x1234 becomes 0x34 then 0x12. The
// caller must have sized `bytes` to cover at + 1.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, static_cast<uint16_t>(value));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// The only streaming parameters the device offers: its one format and frame.
std::vector<uint8_t> DefaultProbe() {
    // Fields not set here stay 0. The offsets follow the UVC probe and commit layout, so
    // dwFrameInterval is at 4 and dwMaxVideoFrameSize at 18.
    std::vector<uint8_t> probe(kProbeSize, 0);
    Put16(probe, 0, 1);  // bmHint: frame interval fixed
    probe[2] = 1;        // bFormatIndex
    probe[3] = 1;        // bFrameIndex
    Put32(probe, 4, kCameraFrameInterval);
    // Two bytes per pixel: 160 * 120 * 2 = 38400 bytes a frame.
    Put32(probe, 18, uint32_t{kCameraFrameWidth} * kCameraFrameHeight * 2);  // dwMaxVideoFrameSize
    Put32(probe, 22, 512);  // dwMaxPayloadTransferSize
    Put32(probe, 26, kCameraClockFrequency);
    probe[30] = 0x03;  // bmFramingInfo
    probe[31] = 1;     // bPreferedVersion
    probe[32] = 1;     // bMinVersion
    probe[33] = 1;     // bMaxVersion
    return probe;
}

}  // namespace

// Byte 0 is bmRequestType and byte 1 bRequest, followed by wValue, wIndex and wLength, each read
// low byte first.
SetupPacket DecodeSetupPacket(const std::array<uint8_t, 8>& bytes) {
    const auto le16 = [&bytes](size_t at) {
        return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    return {bytes[0], bytes[1], le16(2), le16(4), le16(6)};
}

// Probe and commit both start at the device's one setting, so GET_CUR before any SET_CUR already
// answers a full 34-byte block.
UvcCameraFunction::UvcCameraFunction(SimXuModel& model)
    : model_(model), probe_(DefaultProbe()), commit_(DefaultProbe()) {}

// Only the type bits choose the handler. Vendor (0x40) and reserved (0x60) types stall, and the
// direction bit is not checked here.
ControlReply UvcCameraFunction::Control(const SetupPacket& setup, const std::vector<uint8_t>& out) {
    switch (setup.requestType & kTypeMask) {
        case kTypeStandard:
            return Standard(setup);
        case kTypeClass:
            return ClassRequest(setup, out);
        default:
            return Stall();
    }
}

ControlReply UvcCameraFunction::Standard(const SetupPacket& setup) {
    switch (setup.request) {
        case kGetDescriptor: {
            const auto index = static_cast<uint8_t>(setup.value);
            // The high byte of wValue is the descriptor type and the low byte its index. wIndex,
            // the language of a string, is not looked at.
            switch (setup.value >> 8) {
                case kDescriptorDevice:
                    return Answer(CameraDeviceDescriptor(), setup.length);
                case kDescriptorConfiguration:
                    // The device has one configuration, so any index but 0 stalls.
                    return index == 0 ? Answer(CameraConfigurationDescriptor(), setup.length)
                                      : Stall();
                case kDescriptorString: {
                    std::vector<uint8_t> text = CameraStringDescriptor(index);
                    return text.empty() ? Stall() : Answer(std::move(text), setup.length);
                }
                default:
                    return Stall();  // qualifier, BOS, debug: a USB 2.0 device has none
            }
        }
        case kSetConfiguration:
            // Only 0 (unconfigured) and 1 are valid. The stored value is what GET_CONFIGURATION
            // returns, so SET_CONFIGURATION 1 followed by GET_CONFIGURATION answers {1}.
            if (setup.value > 1) {
                return Stall();
            }
            configuration_ = static_cast<uint8_t>(setup.value);
            return Ack();
        case kGetConfiguration:
            return Answer({configuration_}, setup.length);
        case kSetInterface:
            // One alternate setting per interface: the bulk endpoint needs no bandwidth choice.
            return setup.value == 0 && setup.index <= kCameraStreamingInterface ? Ack() : Stall();
        case kGetInterface:
            // Every interface has only alternate setting 0, so the answer is always 0.
            return Answer({0}, setup.length);
        case kGetStatus:
            // Two zero bytes: no self-power or remote wakeup, and no halted endpoint.
            return Answer({0, 0}, setup.length);
        // Accepted without any change of state.
        case kClearFeature:
        case kSetFeature:
        case kSetAddress:
            return Ack();
        default:
            return Stall();
    }
}

ControlReply UvcCameraFunction::ClassRequest(const SetupPacket& setup,
                                             const std::vector<uint8_t>& out) {
    // UVC class requests go to an interface. A class request aimed at the device or an endpoint
    // stalls without touching the error code.
    if ((setup.requestType & kRecipientMask) != kRecipientInterface) {
        return Stall();
    }
    // The low byte of wIndex is the interface number; its high byte, the entity, is read further
    // in VideoControl.
    switch (static_cast<uint8_t>(setup.index)) {
        case kCameraControlInterface:
            return VideoControl(setup, out);
        case kCameraStreamingInterface:
            return Streaming(setup, out);
        default:
            return Stall();
    }
}

ControlReply UvcCameraFunction::VideoControl(const SetupPacket& setup,
                                             const std::vector<uint8_t>& out) {
    // The entity id in the high byte of wIndex, so 0x0400 addresses unit 4 on interface 0.
    const auto unit = static_cast<uint8_t>(setup.index >> 8);
    if (unit == 0) {
        // The interface itself: only the error code of the previous request.
        if (setup.request != kUvcGetCur || (setup.value >> 8) != kVcRequestErrorCode) {
            return Refuse(kUvcInvalidControl);
        }
        // Reading the code does not reset it, so it can be read again. Only a request the
        // extension unit serves clears it.
        return Answer({lastError_}, setup.length);
    }
    if (unit != kCameraXuUnitId) {
        return Refuse(kUvcInvalidUnit);  // the terminals have no controls
    }
    ControlReply reply = ExtensionUnit(setup, out);
    // ExtensionUnit has already set the code through Refuse on every stall, so only success needs
    // handling here.
    if (!reply.stall) {
        lastError_ = kUvcNoError;
    }
    return reply;
}

ControlReply UvcCameraFunction::ExtensionUnit(const SetupPacket& setup,
                                              const std::vector<uint8_t>& out) {
    // The control selector is the high byte of wValue. Selectors outside 1 to kCameraXuControls
    // are refused before the model sees them.
    const uint32_t selector = setup.value >> 8;
    if (selector < 1 || selector > kCameraXuControls) {
        return Refuse(kUvcInvalidControl);
    }
    switch (setup.request) {
        case kUvcSetCur:
            // The data stage must be exactly as long as wLength, or the model would be given a
            // length its buffer does not have.
            if (out.size() != setup.length) {
                return Refuse(kUvcInvalidRequest);
            }
            if (Failed(model_.Set(kCameraXuUnitId, selector, out.data(), setup.length))) {
                return Refuse(kUvcWrongState);
            }
            // Only data-selector writes the model accepted are counted; a refused packet leaves
            // the count as it was.
            dataPacketsServed_ += selector == kCtlData ? 1 : 0;
            return Ack();
        case kUvcGetCur: {
            // A zero-filled buffer of wLength bytes that the model fills; the whole buffer is
            // answered whatever the model writes.
            std::vector<uint8_t> data(setup.length);
            return Succeeded(model_.Get(kCameraXuUnitId, selector, data.data(), setup.length))
                       ? Answer(std::move(data), setup.length)
                       : Refuse(kUvcWrongState);
        }
        case kUvcGetLen: {
            uint32_t size = 0;
            // GET_LEN answers in two bytes, so a size above 0xFFFF cannot be sent and is refused.
            // A size of 300 goes out as {0x2C, 0x01}.
            if (Failed(model_.GetLen(kCameraXuUnitId, selector, &size)) || size > 0xFFFF) {
                return Refuse(kUvcInvalidControl);
            }
            return Answer({static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)},
                          setup.length);
        }
        case kUvcGetInfo:
            // The same answer for every selector in range, whether or not the model has that
            // control.
            return Answer({kInfoGetSet}, setup.length);
        default:
            // GET_MIN, GET_MAX, GET_RES and GET_DEF land here, so the unit offers no ranges.
            return Refuse(kUvcInvalidRequest);
    }
}

ControlReply UvcCameraFunction::Streaming(const SetupPacket& setup,
                                          const std::vector<uint8_t>& out) {
    // Stalls here use Stall rather than Refuse, so streaming failures leave the video-control
    // error code alone.
    const uint8_t control = static_cast<uint8_t>(setup.value >> 8);
    if (control != kVsProbe && control != kVsCommit) {
        return Stall();
    }
    // Probe and commit are separate buffers; setting the probe never changes what a commit GET_CUR
    // answers.
    std::vector<uint8_t>& current = control == kVsProbe ? probe_ : commit_;
    switch (setup.request) {
        case kUvcSetCur:
            // A block of any other size than 34 is refused whole.
            if (out.size() != kProbeSize) {
                return Stall();
            }
            current = out;
            return Ack();
        case kUvcGetCur:
            return Answer(current, setup.length);
        case kUvcGetMin:
        case kUvcGetMax:
        case kUvcGetDef:
            // Always the fixed setting, whatever the host has stored, since the device has one
            // format and one frame.
            return Answer(DefaultProbe(), setup.length);
        case kUvcGetLen:
            // 34 as two bytes, low byte first.
            return Answer({static_cast<uint8_t>(kProbeSize), 0}, setup.length);
        case kUvcGetInfo:
            return Answer({kInfoGetSet}, setup.length);
        default:
            return Stall();
    }
}

// Records why the request failed so that the next error-code GET_CUR reports it, then stalls.
ControlReply UvcCameraFunction::Refuse(UvcRequestError error) {
    lastError_ = error;
    return Stall();
}
