// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include "backends/linux/uevent.h"

std::unique_ptr<DeviceEventSource> CreateSystemEventSource() {
    // Only the existence of the control socket is tested. If access() fails for any reason, the
    // kernel's uevents are used.
    if (::access("/run/udev/control", F_OK) == 0) {
        return CreateUdevEventSource();
    }
    return CreateKernelEventSource();
}
