// SPDX-License-Identifier: Apache-2.0
#include "backends/linux/uvc_descriptors.h"

#include <algorithm>
#include <optional>

namespace {

constexpr uint8_t kDtDevice = 0x01;
constexpr uint8_t kDtConfiguration = 0x02;
constexpr uint8_t kDtInterface = 0x04;
constexpr uint8_t kDtInterfaceAssociation = 0x0B;
constexpr uint8_t kDtCsInterface = 0x24;
// A configuration descriptor is 9 bytes long, with wTotalLength at offset 2 and
// bConfigurationValue at offset 5.
constexpr size_t kConfigurationLength = 9;

constexpr uint8_t kClassVideo = 0x0E;
constexpr uint8_t kSubclassVideoControl = 0x01;

// Values of bDescriptorSubtype, found at offset 2 of a class-specific VideoControl descriptor.
constexpr uint8_t kVcHeader = 0x01;
constexpr uint8_t kVcInputTerminal = 0x02;
constexpr uint8_t kVcOutputTerminal = 0x03;
constexpr uint8_t kVcSelectorUnit = 0x04;
constexpr uint8_t kVcProcessingUnit = 0x05;
constexpr uint8_t kVcExtensionUnit = 0x06;
constexpr uint8_t kVcEncodingUnit = 0x07;

// wTerminalType values that carry extra fields checked in ParseTerminal.
constexpr uint16_t kIttCamera = 0x0201;
constexpr uint16_t kIttMediaTransportInput = 0x0202;

// One descriptor (or a block of them); every read is bounded by its size.
struct Bytes {
    const uint8_t* data;
    size_t size;

    // Out-of-range reads yield 0 instead of reading past the end. Because 0 is also a real byte
    // value, length checks are still needed. Le16 is little-endian: bytes 0x34 0x12 give 0x1234.
    uint8_t At(size_t i) const { return i < size ? data[i] : 0; }
    uint16_t Le16(size_t i) const {
        return static_cast<uint16_t>(At(i) | static_cast<unsigned>(At(i + 1)) << 8);
    }
    uint32_t Le32(size_t i) const { return Le16(i) | static_cast<uint32_t>(Le16(i + 2)) << 16; }
    // Sub does no bounds check; every caller passes a range it has already validated.
    Bytes Sub(size_t offset, size_t length) const { return {data + offset, length}; }
};

// Visits each descriptor of a block; false when one is shorter than its header or runs past
// the end of the block.
template <typename Visit>
bool ForEachDescriptor(Bytes block, Visit visit) {
    // bLength is at offset 0. Refusing a length below 2 also stops an endless loop on a zero
    // length. For example, in a 12-byte block with lengths 9 and then 5, the second descriptor
    // runs past the end (9 + 5 > 12), so the result is false.
    size_t pos = 0;
    while (pos < block.size) {
        const size_t length = block.At(pos);
        if (length < 2 || length > block.size - pos) {
            return false;
        }
        visit(block.Sub(pos, length));
        pos += length;
    }
    return true;
}

// The selected configuration's block; none when the layout up to it is damaged or it is absent.
std::optional<Bytes> SelectConfiguration(Bytes all, uint8_t configuration) {
    // When the data starts with a device descriptor (type 1 at offset 1), its bLength bytes are
    // skipped. Otherwise the data is taken to start with a configuration.
    size_t pos = 0;
    if (all.size >= 2 && all.At(1) == kDtDevice) {
        pos = all.At(0);
        if (pos < 2 || pos > all.size) {
            return std::nullopt;
        }
    }
    while (pos < all.size) {
        const Bytes rest = all.Sub(pos, all.size - pos);
        // Any malformed configuration header ends the search with nothing, even if a later
        // configuration would have matched.
        const size_t total = rest.Le16(2);
        if (rest.size < kConfigurationLength || rest.At(1) != kDtConfiguration ||
            rest.At(0) < kConfigurationLength || total < rest.At(0) || total > rest.size) {
            return std::nullopt;
        }
        // Configurations are walked by wTotalLength. For example, with an 18-byte device
        // descriptor and a first configuration of 200 bytes, the configurations are examined at
        // positions 18 and then 218.
        if (configuration == 0 || rest.At(5) == configuration) {
            return rest.Sub(0, total);
        }
        pos += total;
    }
    return std::nullopt;
}

// The first three GUID fields are read little-endian (32, 16 and 16 bits); the last 8 bytes are
// copied in order. For an extension unit, the GUID fills bytes 4 to 19.
Guid GuidAt(Bytes d, size_t offset) {
    Guid guid{d.Le32(offset), d.Le16(offset + 4), d.Le16(offset + 6), {}};
    for (size_t i = 0; i < sizeof guid.data4; ++i) {
        guid.data4[i] = d.At(offset + 8 + i);
    }
    return guid;
}

// The length rules below are the ones the uvcvideo driver applies, so a function counts as
// damaged here exactly when the driver would refuse it.
std::optional<UvcEntity> ParseTerminal(Bytes d, UvcEntityKind kind) {
    // Input terminals need 8 bytes and output terminals 9. A wTerminalType whose high byte is 0 is
    // refused.
    const uint16_t type = d.Le16(4);
    if (d.size < (kind == UvcEntityKind::kInputTerminal ? 8u : 9u) || (type & 0xFF00) == 0) {
        return std::nullopt;
    }
    if (kind == UvcEntityKind::kInputTerminal && type == kIttCamera) {
        // bControlSize is at offset 14, with bmControls after it. When fewer than 15 bytes exist,
        // n is 0 and the size check fails anyway. For example, n = 3 needs 18 bytes.
        const size_t n = d.size >= 15 ? d.At(14) : 0;
        if (d.size < 15 + n) {
            return std::nullopt;
        }
    }
    if (kind == UvcEntityKind::kInputTerminal && type == kIttMediaTransportInput) {
        // bControlSize is at offset 8 and bTransportModeSize at 9 + n. For example, n = 2 and p =
        // 5 need 17 bytes.
        const size_t n = d.size >= 9 ? d.At(8) : 0;
        const size_t p = d.size >= 10 + n ? d.At(9 + n) : 0;
        if (d.size < 10 + n + p) {
            return std::nullopt;
        }
    }
    UvcEntity entity;
    // Id 0 and duplicate ids are refused in Draft::Add, not here.
    entity.id = d.At(3);
    entity.kind = kind;
    entity.terminalType = type;
    return entity;
}

// bcdUVC decides whether a processing unit carries bmVideoStandards.
std::optional<UvcEntity> ParseUnit(Bytes d, uint8_t subtype, uint16_t uvcVersion) {
    UvcEntity entity;
    entity.id = d.At(3);
    switch (subtype) {
        case kVcSelectorUnit: {
            // bNrInPins is at offset 4. The unit needs 6 + p bytes; with p = 2, that is 8.
            const size_t p = d.At(4);
            entity.kind = UvcEntityKind::kSelectorUnit;
            return d.size >= 5 && d.size >= 6 + p ? std::optional(entity) : std::nullopt;
        }
        case kVcProcessingUnit: {
            // bControlSize is at offset 7. uvcVersion comes from a header parsed earlier; a unit
            // seen before the header uses version 0 and so a fixed part of 9. For example, n = 2
            // needs 11 bytes under 1.0 and 12 under 1.1.
            const size_t n = d.At(7);
            const size_t fixed = uvcVersion >= 0x0110 ? 10 : 9;
            entity.kind = UvcEntityKind::kProcessingUnit;
            return d.size >= fixed + n ? std::optional(entity) : std::nullopt;
        }
        case kVcExtensionUnit: {
            // bNrInPins is at offset 21 and bControlSize at 22 + p. For example, p = 1 and n = 2
            // need 27 bytes.
            const size_t p = d.At(21);
            const size_t n = d.size >= 24 + p ? d.At(22 + p) : 0;
            entity.kind = UvcEntityKind::kExtensionUnit;
            entity.extensionCode = GuidAt(d, 4);
            return d.size >= 24 + p + n ? std::optional(entity) : std::nullopt;
        }
        default: {  // the encoding unit: bmControls and bmControlsRuntime of bControlSize each
            // bControlSize is at offset 6, followed by two bitmaps. For example, n = 3 needs 13
            // bytes.
            const size_t n = d.At(6);
            entity.kind = UvcEntityKind::kEncodingUnit;
            return d.size >= 7 + 2 * n ? std::optional(entity) : std::nullopt;
        }
    }
}

// Collects the class-specific descriptors of one VideoControl interface. Once damaged is set, it
// never clears.
struct Draft {
    VideoFunction function;
    bool headerSeen = false;
    bool damaged = false;

    void Add(Bytes d) {
        const uint8_t subtype = d.At(2);
        std::optional<UvcEntity> entity;
        switch (subtype) {
            case kVcHeader:
                AddHeader(d);
                return;
            case kVcInputTerminal:
                entity = ParseTerminal(d, UvcEntityKind::kInputTerminal);
                break;
            case kVcOutputTerminal:
                entity = ParseTerminal(d, UvcEntityKind::kOutputTerminal);
                break;
            case kVcSelectorUnit:
            case kVcProcessingUnit:
            case kVcExtensionUnit:
            case kVcEncodingUnit:
                entity = ParseUnit(d, subtype, function.uvcVersion);
                break;
            default:
                return;  // not an entity: nothing to address
        }
        // A failed parse, an id of 0 or a repeated id marks the whole function damaged, and Finish
        // then leaves it out.
        if (!entity || entity->id == 0 || function.Entity(entity->id) != nullptr) {
            damaged = true;
            return;
        }
        function.entities.push_back(*entity);
    }

    void AddHeader(Bytes d) {
        // bInCollection is at offset 11 and is followed by n interface numbers. For example, n = 2
        // needs 14 bytes. A second header also damages the function.
        const size_t n = d.size >= 12 ? d.At(11) : 0;
        if (headerSeen || d.size < 12 + n) {
            damaged = true;
            return;
        }
        headerSeen = true;
        // bcdUVC is at offset 3. Units parsed after this line use it for their length rules.
        function.uvcVersion = d.Le16(3);
        function.streamingInterfaces.assign(d.data + 12, d.data + 12 + n);
    }
};

// bFirstInterface and bInterfaceCount, taken from an association whose bFunctionClass is video.
struct Association {
    uint8_t first;
    uint8_t count;
};

class FunctionCollector {
  public:
    // Dispatches on bDescriptorType at offset 1. Class-specific descriptors reach a draft only
    // while current_ points to one.
    void Visit(Bytes d) {
        switch (d.At(1)) {
            case kDtInterfaceAssociation:
                // An interface association descriptor is 8 bytes long, with bFunctionClass at
                // offset 4.
                if (d.size >= 8 && d.At(4) == kClassVideo) {
                    associations_.push_back({d.At(2), d.At(3)});
                }
                break;
            case kDtInterface:
                OnInterface(d);
                break;
            case kDtCsInterface:
                if (current_ != nullptr) {
                    current_->Add(d);
                }
                break;
            default:
                break;  // endpoints and their class-specific companions
        }
    }

    // Damaged or header-less drafts are dropped. The first association covering the control
    // interface is attached; for example, first 2 and count 2 covers interfaces 2 and 3.
    std::vector<VideoFunction> Finish() const {
        std::vector<VideoFunction> functions;
        for (const Draft& draft : drafts_) {
            if (draft.damaged || !draft.headerSeen) {
                continue;
            }
            VideoFunction function = draft.function;
            for (const Association& iad : associations_) {
                if (function.controlInterface >= iad.first &&
                    function.controlInterface - iad.first < iad.count) {
                    function.associationFirst = iad.first;
                    function.associationCount = iad.count;
                    break;
                }
            }
            functions.push_back(std::move(function));
        }
        return functions;
    }

  private:
    // current_ is cleared on every interface descriptor. Class-specific descriptors after a
    // non-video interface or an alternate setting therefore go nowhere.
    void OnInterface(Bytes d) {
        current_ = nullptr;
        // bInterfaceNumber is at offset 2, bAlternateSetting at 3, and the class and subclass at 5
        // and 6.
        if (d.size < 9 || d.At(5) != kClassVideo || d.At(6) != kSubclassVideoControl) {
            return;
        }
        const uint8_t number = d.At(2);
        const auto same = std::find_if(drafts_.begin(), drafts_.end(), [&](const Draft& draft) {
            return draft.function.controlInterface == number;
        });
        if (same != drafts_.end()) {
            // An alternate setting carries nothing of ours; a second setting 0 contradicts.
            same->damaged = same->damaged || d.At(3) == 0;
            return;
        }
        // emplace_back may reallocate drafts_. current_ was cleared above and is taken from back()
        // only afterwards, so it never dangles.
        drafts_.emplace_back();
        drafts_.back().function.controlInterface = number;
        current_ = &drafts_.back();
    }

    std::vector<Draft> drafts_;
    std::vector<Association> associations_;
    Draft* current_ = nullptr;
};

}  // namespace

// A linear search returns the first match. The pointer stays valid while entities is not modified.
const UvcEntity* VideoFunction::Entity(uint32_t id) const {
    const auto it = std::find_if(entities.begin(), entities.end(),
                                 [id](const UvcEntity& entity) { return entity.id == id; });
    return it == entities.end() ? nullptr : &*it;
}

std::vector<VideoFunction> ParseVideoFunctions(const uint8_t* data, size_t size,
                                               uint8_t configuration) {
    // Non-null data of size 0 finds no configuration and also gives an empty result.
    if (data == nullptr) {
        return {};
    }
    const std::optional<Bytes> block = SelectConfiguration({data, size}, configuration);
    if (!block) {
        return {};
    }
    FunctionCollector collector;
    // A single broken descriptor discards every function, including those already collected.
    if (!ForEachDescriptor(*block, [&](Bytes d) { collector.Visit(d); })) {
        return {};
    }
    return collector.Finish();
}

const VideoFunction* FindVideoFunction(const std::vector<VideoFunction>& functions,
                                       uint8_t interfaceNumber) {
    // There are three passes in priority order. For example, if interface 1 is a streaming
    // interface of function A and also lies inside B's association, A is returned.
    const auto find = [&](auto matches) -> const VideoFunction* {
        const auto it = std::find_if(functions.begin(), functions.end(), matches);
        return it == functions.end() ? nullptr : &*it;
    };
    if (const VideoFunction* f = find([&](const VideoFunction& function) {
            return function.controlInterface == interfaceNumber;
        })) {
        return f;
    }
    if (const VideoFunction* f = find([&](const VideoFunction& function) {
            const auto& list = function.streamingInterfaces;
            return std::find(list.begin(), list.end(), interfaceNumber) != list.end();
        })) {
        return f;
    }
    // Functions without an association (count 0) never match in this pass.
    return find([&](const VideoFunction& function) {
        return function.associationCount != 0 && interfaceNumber >= function.associationFirst &&
               interfaceNumber - function.associationFirst < function.associationCount;
    });
}
