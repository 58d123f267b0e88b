// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the window's buttons and the tools do to a camera besides flashing it, each once for
// every front end and each under the camera's claim, so no other program's job is broken.

#include <cstdint>
#include <optional>

#include "commands/command_set.h"
#include "session/flash_result.h"

// The firmware version the camera displays (selector 9), as the window's label shows it.
struct DisplayedVersion {
    bool held = false;             // another process holds the camera for its job: nothing was sent
    std::optional<uint16_t> word;  // nothing when held or when the exchange failed
};
DisplayedVersion ReadDisplayedVersion(XuDevice* device, uint32_t node);

// Claims the camera, runs the open sequence at `at` and sends the reset. A failure names its
// step: kOpen (heldElsewhere for a camera another process holds, then nothing was sent) or
// kReset, with the request's cause.
FlashResult ResetCamera(XuDevice* device, NodeAddress at);
