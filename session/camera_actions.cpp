// SPDX-License-Identifier: Apache-2.0
#include "session/camera_actions.h"

#include <string>

#include "session/request_recorder.h"

DisplayedVersion ReadDisplayedVersion(XuDevice* device, uint32_t node) {
    DisplayedVersion shown;
    std::string holder;
    // A camera held by another process is sent nothing: the result has held set and no word.
    if (device->HeldElsewhere(&holder)) {
        shown.held = true;
        return shown;
    }
    uint16_t word = 0;
    // A failed read leaves word unset rather than 0, so an unreadable version is told apart from
    // version 0.
    if (DevReadDisplayVersion(device, node, &word) == kSOk) {
        shown.word = word;
    }
    return shown;
}

FlashResult ResetCamera(XuDevice* device, NodeAddress at) {
    FlashResult result;
    RequestRecorder recorder(device);
    std::string holder;
    // The claim comes before any request, so a camera held elsewhere fails at kOpen with nothing
    // sent.
    if (!recorder.ClaimForJob(&holder)) {
        result.failedStep = FlashStep::kOpen;
        result.heldElsewhere = true;
        result.detail = HeldCause(holder);
        return result;
    }
    uint16_t version = 0;
    uint16_t packetLength = 0;
    std::string openStep;
    if (DevOpen(&recorder, at, &version, &packetLength,
                [&openStep](const std::string& text) { openStep = text; }) != kSOk) {
        result.failedStep = FlashStep::kOpen;
        result.detail = QString::fromStdString(openStep);
    } else if (Failed(DevReset(&recorder, at))) {
        result.failedStep = FlashStep::kReset;
    } else {
        result.succeeded = true;
    }
    // The claim is released on both outcomes. The first failure is kept only for a failed result.
    recorder.ReleaseJob();
    result.request = result.succeeded ? std::nullopt : recorder.FirstFailure();
    result.versionWord = version;
    return result;
}
