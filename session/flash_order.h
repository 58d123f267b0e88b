// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a flash is asked to do: the firmware, where it goes, and the options.

#include <QString>

#include <chrono>

#include "prepare/prepare_fw_image.h"

struct FlashOrder {
    QString firmwarePath;  // as the operator named it
    // inputs.firmware is the file read once for many jobs; when it is null each job reads it.
    PrepareInputs inputs;
    bool verify = false;
    bool reset = false;
    // How long the return check after a reset waits for the camera.
    std::chrono::milliseconds returnTimeout{15000};
};
