// SPDX-License-Identifier: Apache-2.0
#pragma once

// What one flash came to: the outcome, the step that failed and its cause, in the words every
// front end and the flash log use.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "prepare/firmware_file.h"
#include "session/request_recorder.h"

enum class FlashStep { kNone, kOpen, kPrepare, kWrite, kVerify, kReset, kReturn };

// "open", "prepare", "write", "verify", "reset", "return"; empty for kNone.
const char* FlashStepName(FlashStep step);

// A camera a run passed over without sending it anything, and why (FlashResult::detail).
enum class PassedOver {
    kNo,
    kSkipped,  // it already runs what it was to get
    kRefused,  // the run may not flash it
};

struct FlashResult {
    bool succeeded = false;
    PassedOver passedOver = PassedOver::kNo;
    bool jobSucceeded = false;  // the worker's outcome, before the reset's
    FlashStep failedStep = FlashStep::kNone;
    std::optional<FailedRequest> request;  // the request that failed, when one did
    QString detail;  // why, where no request failed: the open step's or preparation's message
    uint32_t elapsedMs = 0;  // as the worker reports it, for a job that reached the worker
    int64_t bytesWritten = 0;
    int64_t bytesReadBack = 0;
    bool heldElsewhere = false;  // the open step found the camera claimed by another process
    bool interrupted = false;    // stopped where it stood (a signal, the operator)
    std::shared_ptr<const FirmwareFile> firmware;  // what the job sent, once it was read
    std::optional<uint16_t> versionWord;           // the device version word the open sequence read
    // After a reset with the return check: whether the camera came back in time, and the
    // version it displays then.
    bool cameBack = false;
    std::optional<uint16_t> versionAfter;
};

// "success", "failure", "interrupted", "skipped" or "refused": the outcome as records and
// summaries name it.
QString OutcomeName(const FlashResult& result);

// "the camera is held for a job by dovrane-cli (pid 4242)", from what the claim told of the
// holder (nothing when the platform cannot tell).
QString HeldCause(const std::string& holder);

// One line: "write failed at packet 37 of 79 (selector 6): device stalled the request (EPIPE)",
// or why a camera was passed over; empty for a success.
QString DescribeFailure(const FlashResult& result);

// A camera passed over, and why.
FlashResult PassedOverResult(PassedOver how, const QString& why);

// "came back as V3.0.1" after the return check, empty without one.
QString DescribeReturn(const FlashResult& result);
