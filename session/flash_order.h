// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a flash is asked to do: the firmware, where it goes, and the options.

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

#include "prepare/prepare_fw_image.h"

// The recipe a flash follows, as its records name it: its name, the SHA-256 of its bytes and the
// entry that matched the camera.
struct RecipeMark {
    QString name;
    QString sha256;
    int entry = -1;
};

struct FlashOrder {
    QString firmwarePath;  // as the operator named it
    // inputs.firmware is the file read once for many jobs; when it is null each job reads it.
    PrepareInputs inputs;
    bool verify = false;
    bool reset = false;
    // How long the return check after a reset waits for the camera.
    std::chrono::milliseconds returnTimeout{15000};
    // The version a recipe names for the firmware, which the camera must show once back from
    // its reset; unset, the version the file carries (VersionAfter).
    std::optional<uint16_t> returnVersion;
    std::optional<RecipeMark> recipe;
};

// The version a camera shows once it runs the order's firmware: the one the order names, else
// the one the file carries; nothing when neither tells.
inline std::optional<uint16_t> VersionAfter(const FlashOrder& order, const FirmwareFile& firmware) {
    return order.returnVersion ? order.returnVersion : firmware.version;
}
