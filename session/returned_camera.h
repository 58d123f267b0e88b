// SPDX-License-Identifier: Apache-2.0
#pragma once

// A camera found again after its reset, for the return check.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "device/platform.h"

struct ReturnedCamera {
    std::shared_ptr<XuDevice> device;
    uint32_t node = 0;
};

// Waits for the camera to come back from its reset: nothing when it did not within `timeout`,
// or once *abort turned true.
using AwaitReturn = std::function<std::optional<ReturnedCamera>(std::chrono::milliseconds timeout,
                                                                const std::atomic<bool>* abort)>;
