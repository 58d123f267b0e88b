// SPDX-License-Identifier: Apache-2.0
#pragma once

// The flash sequence, once for every front end, in two halves: OpenAndPrepare reads the
// firmware, claims the camera, opens it and prepares the job; RunPreparedJob writes, verifies
// and resets through a worker and checks the camera's return. The tools run both on one thread
// (RunFlashSession); the window runs the first on its own thread and the second on its
// worker's.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "engine/worker.h"
#include "session/flash_order.h"
#include "session/flash_result.h"
#include "session/request_recorder.h"
#include "session/returned_camera.h"

// Receives every message of the open sequence and image preparation, in order.
using MessageSink = ShowWarning;

// A job as the first half leaves it. A ready job holds its camera's claim, and its requests go
// through the recorder, which remembers the first that failed; the second half lets the claim
// go. A job that is not ready holds none.
struct PreparedJob {
    FlashStep failedStep = FlashStep::kNone;       // kOpen or kPrepare when the job is not ready
    QString detail;                                // that step's cause
    bool heldElsewhere = false;                    // the open step found the camera claimed
    std::shared_ptr<const FirmwareFile> firmware;  // what the job sends, once it was read
    std::unique_ptr<RequestRecorder> recorder;     // the job's device
    data_info job{};
    uint16_t versionWord = 0;
    FlashOrder order;
    FlashResult result;  // the second half's, complete before the job's outcome is reported
};

// Reads the firmware unless the order brings it (a file that cannot be flashed is refused
// before any request), claims the device for the job, opens it at its node and prepares the
// job: "设备初始化失败" (also for a device another process holds) or preparation's warnings go to
// the sink, exactly as the window shows them. Once *abort is true every request is refused.
PreparedJob OpenAndPrepare(XuDevice* device, uint32_t node, const FlashOrder& order,
                           const MessageSink& sink, const std::atomic<bool>* abort = nullptr);

// The result of a job whose first half did not make it ready: the step, its cause, the
// firmware; interrupted when *abort is true.
FlashResult NotReadyResult(const PreparedJob& prepared, const std::atomic<bool>* abort);

// What happened in a job, as the worker's reports tell it: each pass counts its bytes from 0.
// The one reading of the report word for every front end.
struct JobProgress {
    // What a report changed: the progress value, the bar's minimum or maximum (a pass's total,
    // which opens the pass), the outcome, or the job being finished.
    enum class Event { kValue, kMinimum, kMaximum, kOutcome, kFinished, kOther };

    int pass = 0;                   // 0 before the write pass, 1 writing, 2 verifying
    uint32_t value = 0;             // the last progress value as the worker counts it
    uint32_t minimum = 0;           // the bar's start, as the worker sets it
    uint32_t total = 0;             // the current pass's bytes
    uint32_t done[2] = {};          // the bytes each pass has done
    std::optional<bool> succeeded;  // the worker's outcome, once reported
    uint32_t elapsedMs = 0;         // with it

    // Takes one report of the worker's signal and says what it was.
    Event Note(qulonglong report);
    uint32_t Done() const { return pass == 0 ? 0 : done[pass - 1]; }
};

// Each report of the job's worker as it is sent, read into the job's progress, on the thread
// that runs the second half.
using ProgressSink = std::function<void(JobProgress::Event event, const JobProgress& progress)>;

struct SessionHooks {
    // Set: after a successful reset the session waits for the camera to come back, reads the
    // version it displays and, when the firmware carries a version word, checks it.
    AwaitReturn awaitReturn;
    // Set: once true, every further request is refused and the job fails where it stands, the
    // return check's wait included; the result says it was interrupted.
    const std::atomic<bool>* abort = nullptr;
};

// The second half of a ready job on the calling thread, through `worker` (whose reports its
// owner may also hear): the write and verify passes and the reset, the claim let go, then the
// return check. The worker's outcome (4 or 5) and finished (6) reports go out only once the
// result is complete. result.jobSucceeded is the worker's own outcome (烧写成功);
// result.succeeded also needs the reset, when asked for, to have reached the device, and the
// return check to have passed.
const FlashResult& RunPreparedJob(PreparedJob& prepared, Worker& worker, const SessionHooks& hooks,
                                  const ProgressSink& onProgress = {});

// Both halves on the calling thread.
FlashResult RunFlashSession(XuDevice* device, uint32_t node, const FlashOrder& order,
                            const MessageSink& sink, const ProgressSink& onProgress,
                            const SessionHooks& hooks = {});
