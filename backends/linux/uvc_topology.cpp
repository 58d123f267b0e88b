// SPDX-License-Identifier: Apache-2.0
#include "backends/linux/uvc_topology.h"

#include "backends/linux/linux_status.h"
#include "device/ks_node_types.h"

namespace {

// wTerminalType values that UvcNodeType matches on.
constexpr uint16_t kTtStreaming = 0x0101;
constexpr uint16_t kIttCamera = 0x0201;

class UvcTopology final : public Topology {
  public:
    explicit UvcTopology(std::shared_ptr<const VideoFunction> function)
        : function_(std::move(function)) {}

    // The count is the highest id plus one, so ids index nodes directly. For example, ids 1, 2 and
    // 5 give 6; nodes 0, 3 and 4 then answer kNotFound in NodeType.
    Status NodeCount(uint32_t* count) override {
        if (count == nullptr) {
            return kEPointer;
        }
        uint32_t highest = 0;
        for (const UvcEntity& entity : function_->entities) {
            highest = entity.id > highest ? entity.id : highest;
        }
        *count = function_->entities.empty() ? 0 : highest + 1;
        return kSOk;
    }

    Status NodeType(uint32_t node, Guid* type) override {
        if (type == nullptr) {
            return kEPointer;
        }
        // Ids fit in a uint8_t, so a node above 255 never matches and answers kNotFound.
        const UvcEntity* entity = function_->Entity(node);
        if (entity == nullptr) {
            return kNotFound;
        }
        *type = UvcNodeType(*entity);
        return kSOk;
    }

  private:
    // Shared and const, so the parsed function stays alive as long as this topology does.
    std::shared_ptr<const VideoFunction> function_;
};

}  // namespace

// A streaming wTerminalType maps to the streaming node for both input and output terminals. The
// encoding unit breaks out of the switch, so the return after it also covers any kind outside the
// enumeration.
Guid UvcNodeType(const UvcEntity& entity) {
    switch (entity.kind) {
        case UvcEntityKind::kInputTerminal:
            if (entity.terminalType == kIttCamera) {
                return kNodeTypeVideoCameraTerminal;
            }
            return entity.terminalType == kTtStreaming ? kNodeTypeVideoStreaming
                                                       : kNodeTypeVideoInputTerminal;
        case UvcEntityKind::kOutputTerminal:
            return entity.terminalType == kTtStreaming ? kNodeTypeVideoStreaming
                                                       : kNodeTypeVideoOutputTerminal;
        case UvcEntityKind::kSelectorUnit:
            return kNodeTypeVideoSelector;
        case UvcEntityKind::kProcessingUnit:
            return kNodeTypeVideoProcessing;
        case UvcEntityKind::kExtensionUnit:
            return kNodeTypeDevSpecific;
        case UvcEntityKind::kEncodingUnit:
            break;
    }
    return kNodeTypeEncodingUnit;
}

std::unique_ptr<Topology> MakeUvcTopology(std::shared_ptr<const VideoFunction> function) {
    return std::make_unique<UvcTopology>(std::move(function));
}
