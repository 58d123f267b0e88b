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
    // The version the camera must show once back from its reset: the firmware's own version
    // word unless a recipe names one.
    std::optional<uint16_t> returnVersion;
    std::optional<RecipeMark> recipe;
};
