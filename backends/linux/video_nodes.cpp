// SPDX-License-Identifier: Apache-2.0
#include "backends/linux/video_nodes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "backends/linux/sysfs_files.h"
#include "device/capture_path.h"

namespace fs = std::filesystem;

namespace {

// Upper bound on the bytes read from the USB device's descriptors attribute: 1 MiB.
constexpr size_t kDescriptorLimit = size_t{1} << 20;
// The colons on both sides make only the whole capture word match, not a longer word that ends in
// it.
constexpr char kCaptureCapability[] = ":capture:";
constexpr char kUdevCapabilities[] = "E:ID_V4L_CAPABILITIES=";

std::optional<uint32_t> VideoNumber(const std::string& name) {
    // Names without the "video" prefix are rejected, so other video4linux entries such as vbi or
    // radio nodes are skipped. For example, "video12" parses to 12 in base 10.
    if (name.rfind("video", 0) != 0) {
        return std::nullopt;
    }
    return ParseNumber(name.substr(5), 10, 0xFFFFFFFFu);
}

std::optional<uint32_t> NumberAttribute(const fs::path& path, int base, uint32_t max) {
    // A missing attribute and an unparsable one both give nullopt.
    const std::optional<std::string> text = ReadAttribute(path.string());
    return text ? ParseNumber(*text, base, max) : std::nullopt;
}

std::string NonEmptyAttribute(const fs::path& path) {
    return ReadAttribute(path.string()).value_or(std::string());
}

}  // namespace

VideoNodeInspector::VideoNodeInspector(SysfsLayout layout, LinuxDeviceIo io)
    : layout_(std::move(layout)), io_(std::move(io)) {}

std::optional<std::vector<std::string>> VideoNodeInspector::ListVideoNodes() const {
    const fs::path directory = fs::path(layout_.sysfsRoot) / "class" / "video4linux";
    std::error_code error;
    // An absent class directory is an empty list. An error while checking, or while iterating
    // below, fails the whole listing.
    if (!fs::exists(directory, error)) {
        return error ? std::nullopt : std::optional(std::vector<std::string>());
    }
    std::vector<std::pair<uint32_t, std::string>> found;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (const std::optional<uint32_t> number = VideoNumber(name)) {
            found.emplace_back(*number, it->path().string());
        }
    }
    if (error) {
        return std::nullopt;
    }
    // Sorting on the parsed number, not the name, puts video10 after video2. Pairs with the same
    // number fall back to path order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> directories;
    for (auto& entry : found) {
        directories.push_back(std::move(entry.second));
    }
    return directories;
}

std::string VideoNodeInspector::DirectoryOf(const std::string& devPath) const {
    // A uevent DEVPATH begins with a slash. For example, "/devices/…" becomes "/sys/devices/…".
    return layout_.sysfsRoot + devPath;
}

NodeInspection VideoNodeInspector::Inspect(const std::string& nodeDirectory,
                                           const std::string& knownCapabilities) const {
    const fs::path nodeDir(nodeDirectory);
    // The /dev name is taken from the directory's last component: ".../video0" gives
    // "/dev/video0".
    const std::string devNode = "/dev/" + nodeDir.filename().string();
    const auto skip = [&devNode](const std::string& reason) {
        return NodeInspection{std::nullopt, devNode + ": " + reason};
    };
    std::error_code error;
    // Resolves the `device` link to the owning interface; the node is skipped when the link is
    // missing.
    const fs::path interfaceDir = fs::canonical(nodeDir / "device", error);
    if (error) {
        return skip("not attached to a device");
    }
    const fs::path usbDir = interfaceDir.parent_path();
    const std::optional<uint32_t> vendor = NumberAttribute(usbDir / "idVendor", 16, 0xFFFF);
    const std::optional<uint32_t> product = NumberAttribute(usbDir / "idProduct", 16, 0xFFFF);
    const std::optional<uint32_t> interfaceNumber =
        NumberAttribute(interfaceDir / "bInterfaceNumber", 16, 0xFF);
    if (!vendor || !product || !interfaceNumber) {
        return skip("not on a USB interface");
    }
    // This default is the reason given when Classify answers kNo without writing one; only a
    // failed capability query replaces it. kUnknown does not skip, so the node is kept.
    std::string failure = "not a video-capture node (metadata or output)";
    if (Classify(nodeDirectory, devNode, knownCapabilities, &failure) == Capture::kNo) {
        return skip(failure);
    }
    const std::optional<std::vector<uint8_t>> descriptors =
        ReadBinaryAttribute((usbDir / "descriptors").string(), kDescriptorLimit);
    if (!descriptors) {
        return skip("USB descriptors unreadable");
    }
    const auto configuration =
        static_cast<uint8_t>(NumberAttribute(usbDir / "bConfigurationValue", 10, 0xFF).value_or(0));
    const std::vector<VideoFunction> functions =
        ParseVideoFunctions(descriptors->data(), descriptors->size(), configuration);
    const VideoFunction* function =
        FindVideoFunction(functions, static_cast<uint8_t>(*interfaceNumber));
    if (function == nullptr) {
        return skip("no intact VideoControl interface in the USB descriptors");
    }
    VideoCaptureNode node;
    node.devNode = devNode;
    node.friendlyName = NonEmptyAttribute(nodeDir / "name");
    if (node.friendlyName.empty()) {
        node.friendlyName = NonEmptyAttribute(usbDir / "product");
    }
    node.devicePath =
        CaptureInterfacePath(static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*product),
                             static_cast<uint8_t>(*interfaceNumber), devNode);
    node.usbPortPath = usbDir.filename().string();
    node.serialNumber = NonEmptyAttribute(usbDir / "serial");
    node.function = *function;
    return NodeInspection{std::move(node), std::string()};
}

VideoNodeInspector::Capture VideoNodeInspector::Classify(const std::string& nodeDirectory,
                                                         const std::string& devNode,
                                                         const std::string& knownCapabilities,
                                                         std::string* failure) const {
    const auto fromText = [](const std::string& capabilities) {
        return capabilities.find(kCaptureCapability) != std::string::npos ? Capture::kYes
                                                                          : Capture::kNo;
    };
    // Capabilities brought by an event decide alone, without opening the node.
    if (!knownCapabilities.empty()) {
        return fromText(knownCapabilities);
    }
    const int fd = io_.open(devNode);
    if (fd >= 0) {
        v4l2_capability caps{};
        const int queryError = io_.queryCap(fd, &caps);
        // Closed before the result is examined, so every path releases the descriptor.
        io_.close(fd);
        if (queryError != 0) {
            *failure = std::string("capability query failed: ") + std::strerror(queryError);
            return Capture::kNo;
        }
        // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone and capabilities
        // the whole device. A metadata node, for example, lacks VIDEO_CAPTURE in its device_caps
        // even when its device has it.
        const uint32_t node =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
        return (node & V4L2_CAP_VIDEO_CAPTURE) != 0 ? Capture::kYes : Capture::kNo;
    }
    const std::optional<std::string> recorded = UdevCapabilities(nodeDirectory);
    return recorded ? fromText(*recorded) : Capture::kUnknown;
}

std::optional<std::string> VideoNodeInspector::UdevCapabilities(
    const std::string& nodeDirectory) const {
    // dev holds "major:minor", for example "81:0", which names the database file "c81:0". A value
    // containing '/' is refused so it cannot add path components.
    const std::optional<std::string> dev = ReadAttribute(nodeDirectory + "/dev");
    if (!dev || dev->empty() || dev->find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::ifstream database(layout_.udevDataRoot + "/c" + *dev);
    std::string line;
    while (std::getline(database, line)) {
        if (line.rfind(kUdevCapabilities, 0) == 0) {
            // sizeof counts the terminating NUL, hence the -1. A missing file ends the loop at
            // once and gives nullopt.
            return line.substr(sizeof kUdevCapabilities - 1);
        }
    }
    return std::nullopt;
}
