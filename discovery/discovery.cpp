// SPDX-License-Identifier: Apache-2.0
#include "discovery/discovery.h"

#include <vector>

#include "commands/command_set.h"
#include "device/ascii.h"

namespace {

// The 17 characters from the first "VID" (VID_ABCD&PID_1234), else the whole path.
std::string VendorProductText(const std::string& devicePath) {
    // Searching the upper-cased copy finds "vid" in any case, and the result is upper-case too.
    // substr clamps, so a path that ends fewer than 17 characters after "VID" returns only what is
    // left.
    const std::string upper = AsciiUpper(devicePath);
    const size_t at = upper.find("VID");
    return at == std::string::npos ? upper : upper.substr(at, 17);
}

// An unreadable or absent property gives an empty string. DiscoverCameras skips a camera whose
// device path comes back empty this way.
std::string Property(PropertyBag& bag, const char* name) {
    std::string value;
    return Succeeded(bag.Read(name, &value)) ? value : std::string();
}

// Binds the camera and finds its node; false, with no traffic, for one another process holds.
bool Accept(DeviceMoniker& moniker, std::shared_ptr<XuDevice>* filter, uint32_t* node) {
    // A bind that reports success but leaves the pointer empty counts as a failure as well.
    if (Failed(moniker.BindFilter(filter)) || !*filter) {
        return false;
    }
    std::string holder;
    // This runs before FindXuNode so that a device another process holds sees no probe traffic.
    // The holder's name is read but not used here.
    if ((*filter)->HeldElsewhere(&holder)) {
        return false;
    }
    // The node id is written only when some node's probe succeeds.
    return Succeeded(FindXuNode(filter->get(), node));
}

}  // namespace

// The label comes from a separate property-bag open in GetDeviceLabel. If that fails, the label
// stays empty and the path, port and serial reads still run. index stays 0.
CameraIdentity ReadIdentity(DeviceMoniker& moniker) {
    CameraIdentity camera;
    GetDeviceLabel(&moniker, &camera.label);
    std::unique_ptr<PropertyBag> bag;
    if (Succeeded(moniker.OpenPropertyBag(&bag)) && bag) {
        camera.devicePath = Property(*bag, "DevicePath");
        camera.usbPort = Property(*bag, "UsbPortPath");
        camera.serial = Property(*bag, "SerialNumber");
    }
    return camera;
}

// The prefixes keep the three kinds apart, so a port "1-1.3" and a serial "1-1.3" never give the
// same key.
std::string CameraKey(const CameraIdentity& camera) {
    if (!camera.usbPort.empty()) {
        return "port " + camera.usbPort;
    }
    if (!camera.serial.empty()) {
        return "serial " + camera.serial;
    }
    return "path " + camera.devicePath;
}

std::string UsbIdOfLabel(const std::string& label) {
    const std::string upper = AsciiUpper(label);
    const size_t vid = upper.rfind("VID_");
    const size_t pid = upper.rfind("&PID_");
    // "&PID_" must start exactly 8 characters after "VID_", with four digits between, and four
    // characters must follow "PID_". Both searches take the last occurrence. For
    // "VID_1D6B&PID_0102", vid is 0, pid is 8, and the size of 17 equals pid + 9.
    if (vid == std::string::npos || pid != vid + 8 || upper.size() < pid + 9) {
        return std::string();
    }
    std::string id = upper.substr(vid + 4, 4) + ":" + upper.substr(pid + 5, 4);
    // Only A–F are lowered, so the result is hex in lower case while any other character stays as
    // it was.
    for (char& c : id) {
        c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    return id;
}

bool CarriesUsbId(const std::string& label, const std::vector<std::string>& usbIds) {
    const std::string upper = AsciiUpper(label);
    for (const std::string& id : usbIds) {
        const size_t colon = id.find(':');
        // Each id is rebuilt in the label's form and upper-cased, so "1d6b:0102" is searched for
        // as "VID_1D6B&PID_0102".
        const std::string text =
            AsciiUpper("VID_" + id.substr(0, colon) + "&PID_" + id.substr(colon + 1));
        if (upper.find(text) != std::string::npos) {
            return true;
        }
    }
    // This is reached only when no id matched, so it is true just for an empty list.
    return usbIds.empty();
}

std::vector<FoundCamera> DiscoverCameras(DevicePlatform& platform, const CameraFilter& wanted,
                                         size_t limit, bool* listed) {
    std::vector<std::shared_ptr<DeviceMoniker>> monikers;
    // Listing counts as started only on exactly kSOk with at least one moniker. Any other status,
    // including kSFalse, leaves it false.
    const bool started = platform.EnumerateVideoInputs(&monikers) == kSOk && !monikers.empty();
    if (listed != nullptr) {
        *listed = started;
    }
    std::vector<FoundCamera> found;
    for (const std::shared_ptr<DeviceMoniker>& moniker : monikers) {
        // When started is false, nothing is probed. limit is checked before each bind, so with a
        // limit of 10 the 11th acceptable device is never touched.
        if (!started || found.size() == limit) {
            break;  // later devices are not probed at all
        }
        if (!moniker) {
            continue;
        }
        // The filters run cheapest first: the property-bag identity, then the caller's filter, and
        // only then Accept's bind and probe.
        FoundCamera camera{ReadIdentity(*moniker), moniker, nullptr, 0};
        if (camera.identity.devicePath.empty() || (wanted && !wanted(camera.identity)) ||
            !Accept(*moniker, &camera.device, &camera.node)) {
            continue;
        }
        // index counts only accepted cameras, so it gives the camera's position in found, not in
        // the platform list.
        camera.identity.index = static_cast<int>(found.size());
        found.push_back(std::move(camera));
    }
    return found;
}

std::vector<CameraIdentity> PresentCameras(DevicePlatform& platform) {
    std::vector<std::shared_ptr<DeviceMoniker>> monikers;
    std::vector<CameraIdentity> present;
    // Unlike DiscoverCameras, any non-failed status is enough here, and an empty list simply
    // yields no identities.
    if (Failed(platform.EnumerateVideoInputs(&monikers))) {
        return present;
    }
    for (const std::shared_ptr<DeviceMoniker>& moniker : monikers) {
        if (moniker) {
            present.push_back(ReadIdentity(*moniker));
        }
    }
    return present;
}

int EnumVideoDevices(DevicePlatform& platform, MonikerTable& monikers, FilterTable& filters,
                     NodeIdTable& nodeIds) {
    bool listed = false;
    // An empty filter takes every camera, and the limit equals the table size, so every camera
    // found has a slot.
    const std::vector<FoundCamera> found =
        DiscoverCameras(platform, {}, kDeviceTableSlots, &listed);
    if (!listed) {
        return -1;
    }
    // Slots past found.size() keep whatever they held before.
    for (size_t slot = 0; slot < found.size(); ++slot) {
        monikers[slot] = found[slot].moniker;
        filters[slot] = found[slot].device;
        nodeIds[slot] = found[slot].node;
    }
    return static_cast<int>(found.size());
}

Status FindXuNode(XuDevice* filter, uint32_t* node) {
    std::unique_ptr<Topology> topology;
    Status status = filter->OpenTopology(&topology);
    if (Failed(status)) {
        return status;
    }
    uint32_t count = 0;
    status = topology->NodeCount(&count);
    if (Failed(status)) {
        return status;
    }
    if (count == 0) {
        return kEFail;
    }
    Status result = kEFail;
    for (uint32_t i = 0; i < count; ++i) {
        Guid type{};
        // A node whose type cannot be read is skipped just like a node that is not
        // vendor-specific.
        if (Failed(topology->NodeType(i, &type)) || type != kNodeTypeDevSpecific) {
            result = kEFail;  // the failing probe's status counts only when it was the last node
            continue;
        }
        result = ProbeXuNode(filter, i);
        if (Succeeded(result)) {
            *node = i;
            return result;
        }
    }
    return result;
}

Status ProbeXuNode(XuDevice* filter, uint32_t node) {
    if (filter == nullptr) {
        return kEFail;
    }
    const NodeAddress at = NodeAddress::Id(node);
    // Initialise, handshake and version read run in this order and stop at the first failure. The
    // version value itself is discarded; only the read's status is returned.
    Status status = DevInit(filter, at);
    if (Failed(status)) {
        return status;
    }
    status = DevHandshake(filter, at);
    if (Failed(status)) {
        return status;
    }
    uint16_t version = 0;
    return DevReadVersion(filter, at, &version);
}

bool GetDeviceLabel(DeviceMoniker* moniker, std::string* label) {
    std::unique_ptr<PropertyBag> bag;
    if (moniker == nullptr || Failed(moniker->OpenPropertyBag(&bag)) || !bag) {
        return false;
    }
    std::string name;
    // A missing friendly name leaves the label starting with the spacer, and a missing path leaves
    // just the name. The function returns true whenever the bag opened, even if both reads fail.
    std::string text = bag->Read("FriendlyName", &name) == kSOk ? name : std::string();
    std::string path;
    if (bag->Read("DevicePath", &path) == kSOk) {
        text += "    " + VendorProductText(path);
    }
    *label = text;
    return true;
}
