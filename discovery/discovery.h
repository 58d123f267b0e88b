// SPDX-License-Identifier: Apache-2.0
#pragma once

// Video device discovery: the devices whose vendor-specific topology node answers the
// extension-unit handshake. One discovery for every front end: the window places what it finds
// in its table of kDeviceTableSlots devices, the tools and the watch take a list of any length.
// Only the devices asked for are probed, and none that another process holds for its job: the
// probe's initialise would break that job.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "device/platform.h"

// Which camera it is, as the list, the records and the tools name it.
struct CameraIdentity {
    int index = 0;      // its place in the list, or in the order cameras arrived
    std::string label;  // "<friendly name>    VID_XXXX&PID_YYYY", empty where unreadable
    std::string devicePath;
    std::string usbPort;  // the port chain (1-1.3) where the platform knows it
    std::string serial;
};

// What the enumeration entry says of the camera, with no device traffic; index 0.
CameraIdentity ReadIdentity(DeviceMoniker& moniker);

// The key that recognises a camera again after it left: its USB port where the platform knows
// it, else its serial, else its device path.
std::string CameraKey(const CameraIdentity& camera);

// The USB id a label carries ("VID_1D6B&PID_0102" gives "1d6b:0102"); empty when it carries
// none.
std::string UsbIdOfLabel(const std::string& label);

// Whether the label carries one of the USB ids ("1d6b:0102", any case); an empty list takes
// every camera.
bool CarriesUsbId(const std::string& label, const std::vector<std::string>& usbIds);

struct FoundCamera {
    CameraIdentity identity;
    std::shared_ptr<DeviceMoniker> moniker;
    std::shared_ptr<XuDevice> device;
    uint32_t node = 0;  // the extension unit's node id
};

using CameraFilter = std::function<bool(const CameraIdentity& camera)>;

// The cameras of the platform in platform order, indexed from 0: of the devices `wanted` takes
// (every one when it is empty), those whose property bag names a device path, that bind, that
// no other process holds and whose vendor node answers the probe; at most `limit`, the devices
// after the last one taken not probed at all. *listed, when given, says whether the enumeration
// started and listed any device.
std::vector<FoundCamera> DiscoverCameras(DevicePlatform& platform, const CameraFilter& wanted = {},
                                         size_t limit = std::numeric_limits<size_t>::max(),
                                         bool* listed = nullptr);

// The identities of the devices present, in platform order, with no device traffic.
std::vector<CameraIdentity> PresentCameras(DevicePlatform& platform);

inline constexpr int kDeviceTableSlots = 10;

using MonikerTable = std::shared_ptr<DeviceMoniker>[kDeviceTableSlots];
using FilterTable = std::shared_ptr<XuDevice>[kDeviceTableSlots];
using NodeIdTable = uint32_t[kDeviceTableSlots];

// The window's table: DiscoverCameras' first kDeviceTableSlots cameras in its slots. Returns the
// number placed, or -1 when the enumeration cannot start or lists nothing (the table is then
// left as it was).
int EnumVideoDevices(DevicePlatform& platform, MonikerTable& monikers, FilterTable& filters,
                     NodeIdTable& nodeIds);

// The first vendor-specific node that answers the handshake; its id goes to *node.
Status FindXuNode(XuDevice* filter, uint32_t* node);

// Initialise, handshake and version read on one candidate node.
Status ProbeXuNode(XuDevice* filter, uint32_t node);

// "<friendly name>    VID_XXXX&PID_YYYY": false when the property bag cannot be opened.
bool GetDeviceLabel(DeviceMoniker* moniker, std::string* label);
