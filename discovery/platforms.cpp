// SPDX-License-Identifier: Apache-2.0
#include "discovery/platforms.h"

#if defined(DOVRANE_BACKEND_WINDOWS)
#include "backends/windows/windows_platform.h"
#elif defined(DOVRANE_BACKEND_LINUX)
#include "backends/linux/linux_platform.h"
#endif

namespace {

// Stands in where no camera backend exists for the build: lists no devices.
class NoPlatform final : public DevicePlatform {
  public:
    // Clears the list and returns kSFalse. DiscoverCameras requires exactly kSOk, so it reports
    // nothing listed and EnumVideoDevices returns -1.
    Status EnumerateVideoInputs(std::vector<std::shared_ptr<DeviceMoniker>>* monikers) override {
        monikers->clear();
        return kSFalse;
    }
    // Keeps no handler, so no change ever reaches the caller.
    void WatchDeviceChanges(ChangeHandler) override {}
};

std::unique_ptr<DevicePlatform> CreateNativePlatform() {
#if defined(DOVRANE_BACKEND_WINDOWS)
    return CreateWindowsPlatform();
#elif defined(DOVRANE_BACKEND_LINUX)
    return CreateLinuxPlatform();
#else
    return std::make_unique<NoPlatform>();
#endif
}

}  // namespace

// kSimulated breaks out of the switch, and a value matching no case reaches the same demo line.
std::unique_ptr<DevicePlatform> CreatePlatform(PlatformKind kind, const SimLineup& simulated) {
    switch (kind) {
        case PlatformKind::kNative:
            return CreateNativePlatform();
        case PlatformKind::kSimulated:
            break;
    }
    return CreateDemoLine(simulated);
}
