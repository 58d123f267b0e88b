// SPDX-License-Identifier: Apache-2.0
#include "session/camera_roster.h"

#include <algorithm>
#include <thread>

namespace {

// How often a job looks for its camera after the reset: re-enumeration takes hundreds of
// milliseconds, and each look reads the platform's device list.
constexpr std::chrono::milliseconds kReturnPoll{50};

}  // namespace

std::vector<FoundCamera> CameraRoster::Scan(const CameraFilter& wanted) {
    // Scan, Present and AwaitReturn's polls share one mutex, so job threads and the caller never
    // reach the platform at once.
    const std::lock_guard<std::mutex> lock(mutex_);
    return DiscoverCameras(platform_, wanted);
}

std::vector<CameraIdentity> CameraRoster::Present() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return PresentCameras(platform_);
}

std::optional<FoundCamera> CameraRoster::AwaitReturn(const CameraIdentity& camera,
                                                     std::chrono::milliseconds timeout,
                                                     const std::atomic<bool>* abort) {
    // Cameras are matched by key, not by device path, since the path may change when the camera
    // comes back.
    const std::string key = CameraKey(camera);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool left = false;
    while (std::chrono::steady_clock::now() < deadline && !(abort != nullptr && abort->load())) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::vector<CameraIdentity> present = PresentCameras(platform_);
            const auto found =
                std::find_if(present.begin(), present.end(),
                             [&key](const CameraIdentity& each) { return CameraKey(each) == key; });
            // left latches on the first poll that misses the camera and is never cleared
            // afterwards.
            left = left || found == present.end();
            // The camera is back once it is seen after a miss, or under a different device path.
            // Seen at the same path with no miss, it has not left yet.
            if (found != present.end() && (left || found->devicePath != camera.devicePath)) {
                std::vector<FoundCamera> back = DiscoverCameras(
                    platform_,
                    [&key](const CameraIdentity& each) { return CameraKey(each) == key; }, 1);
                if (!back.empty()) {
                    // The rediscovered camera takes the caller's index in place of whatever
                    // discovery gave it.
                    back[0].identity.index = camera.index;
                    return back[0];
                }
            }
        }
        // The sleep is outside the lock, so other callers reach the platform between polls.
        std::this_thread::sleep_for(kReturnPoll);
    }
    return std::nullopt;
}

::AwaitReturn CameraRoster::ReturnCheck(const CameraIdentity& camera) {
    // Captures this and a copy of camera, and narrows AwaitReturn's FoundCamera to the session's
    // device and node.
    return [this, camera](std::chrono::milliseconds timeout,
                          const std::atomic<bool>* abort) -> std::optional<ReturnedCamera> {
        std::optional<FoundCamera> back = AwaitReturn(camera, timeout, abort);
        if (!back) {
            return std::nullopt;
        }
        return ReturnedCamera{back->device, back->node};
    };
}
