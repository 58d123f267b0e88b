// SPDX-License-Identifier: Apache-2.0
#include "backends/linux/hotplug_translator.h"

#include <utility>

namespace {

constexpr char kVideoSubsystem[] = "video4linux";

// /dev/videoN, named after the sysfs directory as enumeration names it (a video4linux
// node's DEVNAME is that name too).
std::string DevNodeOf(const std::string& devPath) {
    // For "/devices/.../video4linux/video2" the name is "video2" and the node "/dev/video2". A
    // path ending in a slash gives no node.
    const size_t slash = devPath.rfind('/');
    const std::string name = slash == std::string::npos ? devPath : devPath.substr(slash + 1);
    return name.empty() ? std::string() : "/dev/" + name;
}

}  // namespace

HotplugTranslator::HotplugTranslator(VideoNodeInspector inspector)
    : inspector_(std::move(inspector)) {}

void HotplugTranslator::Remember(std::map<std::string, std::string> pathsByNode) {
    known_ = std::move(pathsByNode);
}

std::optional<DeviceChange> HotplugTranslator::Translate(const UEvent& event) {
    // Events from other subsystems, and paths containing "..", are dropped before any sysfs
    // directory is built from them.
    if (event.subsystem != kVideoSubsystem || event.devPath.find("..") != std::string::npos) {
        return std::nullopt;
    }
    const std::string devNode = DevNodeOf(event.devPath);
    if (devNode.empty()) {
        return std::nullopt;
    }
    if (event.action == "add") {
        // Only an arrival can be inspected. A node the inspector rejects is neither remembered nor
        // reported.
        const NodeInspection inspection = inspector_.Inspect(inspector_.DirectoryOf(event.devPath),
                                                             event.Property("ID_V4L_CAPABILITIES"));
        if (!inspection.node) {
            return std::nullopt;
        }
        // Arrivals are remembered so that a later removal of the same node can still be named by
        // its device path.
        known_[devNode] = inspection.node->devicePath;
        return DeviceChange{kDbtDeviceArrival, kDbtDevtypDeviceInterface,
                            inspection.node->devicePath};
    }
    if (event.action == "remove") {
        const auto it = known_.find(devNode);
        if (it == known_.end()) {
            return std::nullopt;
        }
        DeviceChange change{kDbtDeviceRemoveComplete, kDbtDevtypDeviceInterface, it->second};
        // The entry is erased once reported, so a repeated remove of the same node yields nothing.
        known_.erase(it);
        return change;
    }
    return std::nullopt;
}
