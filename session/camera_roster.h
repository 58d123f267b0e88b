// SPDX-License-Identifier: Apache-2.0
#pragma once

// The cameras of a platform by their keys, for tools that follow cameras across plugging and
// their own resets. Every call reaches the platform under one lock, since jobs look for their
// returning cameras from their own threads.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "discovery/discovery.h"
#include "session/returned_camera.h"

class CameraRoster {
  public:
    explicit CameraRoster(DevicePlatform& platform) : platform_(platform) {}

    // DiscoverCameras of the devices `wanted` takes; the others see no traffic.
    std::vector<FoundCamera> Scan(const CameraFilter& wanted);
    // The devices present, with no device traffic.
    std::vector<CameraIdentity> Present();
    // Waits until the camera with this key has left and is back (or is back under another
    // device path), then binds and probes it; nothing when it is not back within `timeout`,
    // or at once when *abort turns true. The platform is looked at every 50 ms: a camera away
    // for less is taken for one that never left, and so reported as not back in time, never
    // as back.
    std::optional<FoundCamera> AwaitReturn(const CameraIdentity& camera,
                                           std::chrono::milliseconds timeout,
                                           const std::atomic<bool>* abort);
    // AwaitReturn as a session's return check for that camera; the roster must outlive it.
    ::AwaitReturn ReturnCheck(const CameraIdentity& camera);

  private:
    DevicePlatform& platform_;
    std::mutex mutex_;
};
