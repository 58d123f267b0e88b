// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/demo_cameras.h"

#include <cstdio>
#include <string>

namespace {

// Every demo camera uses vendor 0x1d6b and 512-byte packets. The SimCamera is stored as the
// entry's filter, and the caller casts it back.
SimDeviceEntry DemoCamera(const std::string& name, uint16_t productId, int instance,
                          uint32_t xuNode, uint16_t versionWord, uint16_t displayVersion) {
    SimCameraConfig config;
    config.xuNode = xuNode;
    config.xu.versionWord = versionWord;
    config.xu.displayVersion = displayVersion;
    config.xu.packetLength = 512;
    SimDeviceEntry entry;
    entry.friendlyName = name;
    entry.devicePath = SimDevicePath(0x1d6b, productId, instance);
    entry.filter = std::make_shared<SimCamera>(config);
    return entry;
}

SimDeviceEntry NumberedDemoCamera(int index) {
    // The first kDemoCameraCount cameras get no number; index 2, for example, is named "... 3".
    const std::string number = index < kDemoCameraCount ? "" : " " + std::to_string(index + 1);
    // The first two keep the instance the demo always had, their product id.
    if (index % 2 == 0) {
        return DemoCamera("Dovrane Sim Camera" + number, 0x0102,
                          index < kDemoCameraCount ? 0x0102 : 0x1000 + index, 1, 0, 0x0213);
    }
    return DemoCamera("Dovrane Sim Boot Camera" + number, 0x0103,
                      index < kDemoCameraCount ? 0x0103 : 0x1000 + index, 4, 1, 0x0110);
}

}  // namespace

std::unique_ptr<SimPlatform> CreateDemoPlatform(std::vector<std::shared_ptr<SimCamera>>* cameras) {
    SimLineup lineup;
    lineup.cameras = cameras;
    return CreateDemoLine(lineup);
}

std::unique_ptr<SimPlatform> CreateDemoLine(const SimLineup& lineup) {
    auto platform = std::make_unique<SimPlatform>();
    const bool gone = lineup.fault == SimFault::kGone;
    // With kGone and faultyCamera -1 every camera is gone, so the loop never runs and the platform
    // is empty.
    for (int index = 0; index < lineup.count && !(gone && lineup.faultyCamera < 0); ++index) {
        if (gone && index == lineup.faultyCamera) {
            continue;
        }
        SimDeviceEntry entry = NumberedDemoCamera(index);
        entry.usbPortPath = "sim-" + std::to_string(index + 1);
        char serial[16];
        // Ports and serials count from 1: index 0 gets "sim-1" and "SIM0001".
        std::snprintf(serial, sizeof serial, "SIM%04d", index + 1);
        entry.serialNumber = serial;
        const auto camera = std::static_pointer_cast<SimCamera>(entry.filter);
        if (lineup.cameras != nullptr) {
            lineup.cameras->push_back(camera);
        }
        if (lineup.returnAfterReset.count() > 0) {
            platform->ReturnAfterReset(camera, lineup.returnAfterReset);
            platform->UnplugWhenGone(camera);
        }
        // -1 selects every camera; otherwise only the one at that place.
        const bool faulty = lineup.faultyCamera < 0 || lineup.faultyCamera == index;
        if (lineup.fault == SimFault::kBounce && faulty) {
            platform->BounceAfterJob(camera, lineup.returnAfterReset);
        }
        if (lineup.plugEvery.count() > 0) {
            // Arrivals are staggered: index 0 arrives after one plugEvery, index 2 after three.
            platform->PlugLater(std::move(entry), lineup.plugEvery * (index + 1));
        } else {
            platform->Plug(std::move(entry));
        }
    }
    return platform;
}
