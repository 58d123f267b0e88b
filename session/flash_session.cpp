// SPDX-License-Identifier: Apache-2.0
#include "session/flash_session.h"

#include <algorithm>

#include "commands/command_set.h"
#include "engine/thread_handoff.h"
#include "prepare/version_label.h"
#include "session/camera_actions.h"
#include "session/operator_messages.h"

// Folds one worker report into the tally and says what kind it was. Each maximum opens a pass,
// capped at 2: the first is the write, the second the verify. An outcome report carries the
// elapsed milliseconds.
JobProgress::Event JobProgress::Note(qulonglong report) {
    const auto [kind, reported] = Worker::DecodeReport(report);
    switch (kind) {
        case Worker::kProgressMinimum:
            minimum = reported;
            return Event::kMinimum;
        case Worker::kProgressMaximum:
            pass = std::min(pass + 1, 2);
            total = reported;
            return Event::kMaximum;
        case Worker::kProgressValue:
            value = reported;
            // A pass opens with a value of 0 before its maximum: it belongs to the next pass.
            // The last packet's report may run past the total by its padding.
            if (pass > 0 && reported > 0) {
                done[pass - 1] = std::min(reported, total);
            }
            return Event::kValue;
        case Worker::kSucceeded:
        case Worker::kFailed:
            succeeded = kind == Worker::kSucceeded;
            elapsedMs = reported;
            return Event::kOutcome;
        case Worker::kFinished:
            return Event::kFinished;
        default:
            return Event::kOther;
    }
}

// The first half of a session: it loads the firmware when needed, then claims, opens and prepares.
// Each failure sets failedStep and detail and returns. After the claim, every failure releases it,
// while success keeps it for RunPreparedJob.
PreparedJob OpenAndPrepare(XuDevice* device, uint32_t node, const FlashOrder& order,
                           const MessageSink& sink, const std::atomic<bool>* abort) {
    PreparedJob prepared;
    // Works on a copy of the order, so the firmware loaded here goes into prepared.order and not
    // into the caller's.
    prepared.order = order;
    PrepareInputs& inputs = prepared.order.inputs;
    // The file is loaded only when firmwareChecked is set and no firmware came with the order.
    if (inputs.firmwareChecked && !inputs.firmware) {
        FirmwareRefusal refusal;
        inputs.firmware = LoadFirmware(order.firmwarePath, &refusal);
        if (!inputs.firmware) {
            prepared.failedStep = FlashStep::kPrepare;
            prepared.detail = refusal.cause;
            sink(refusal.warning);
            return prepared;
        }
    }
    prepared.firmware = inputs.firmware;
    prepared.recorder = std::make_unique<RequestRecorder>(device, abort);
    RequestRecorder* recorder = prepared.recorder.get();
    std::string holder;
    if (!recorder->ClaimForJob(&holder)) {
        prepared.failedStep = FlashStep::kOpen;
        prepared.heldElsewhere = true;
        prepared.detail = HeldCause(holder);
        sink(DeviceInitFailedText());
        return prepared;
    }
    uint16_t packetLength = 0;
    std::string openStep;
    if (DevOpen(recorder, NodeAddress::Id(node), &prepared.versionWord, &packetLength,
                [&openStep](const std::string& text) { openStep = text; }) != kSOk) {
        prepared.failedStep = FlashStep::kOpen;
        prepared.detail = QString::fromStdString(openStep);
        recorder->ReleaseJob();
        sink(DeviceInitFailedText());
        return prepared;
    }
    prepared.job = NewJob(recorder, node, order.verify, order.reset);
    // A nonzero return is a preparation failure, with prepared.detail handed over for its cause.
    if (PrepareFwImage(inputs, prepared.versionWord == 1, prepared.job, sink, &prepared.detail) !=
        0) {
        prepared.failedStep = FlashStep::kPrepare;
        recorder->ReleaseJob();
        return prepared;
    }
    // On success any text preparation left in detail is cleared, so a ready job carries no cause.
    prepared.detail.clear();
    return prepared;
}

namespace {

// What the first half left for the result: the step that failed and its cause, the firmware,
// the version word.
FlashResult StartResult(const PreparedJob& prepared) {
    FlashResult result;
    result.failedStep = prepared.failedStep;
    result.detail = prepared.detail;
    result.heldElsewhere = prepared.heldElsewhere;
    result.firmware = prepared.firmware;
    if (prepared.recorder) {
        result.request = prepared.recorder->FirstFailure();
    }
    if (prepared.failedStep == FlashStep::kNone) {
        result.versionWord = prepared.versionWord;
    }
    return result;
}

// The camera is only done once it runs the new firmware: back at its port in time, showing the
// version the firmware carries, where it carries one.
void CheckReturn(const FlashOrder& order, const SessionHooks& hooks, FlashResult* result) {
    // An empty answer fails the return step; for example, a 15000 ms timeout reads "within 15 s".
    const std::optional<ReturnedCamera> back = hooks.awaitReturn(order.returnTimeout, hooks.abort);
    if (!back) {
        result->failedStep = FlashStep::kReturn;
        result->detail = QStringLiteral("the camera did not come back within %1 s")
                             .arg(static_cast<double>(order.returnTimeout.count()) / 1000);
        return;
    }
    result->cameBack = true;
    result->versionAfter = ReadDisplayedVersion(back->device.get(), back->node).word;
    const std::optional<uint16_t> expected = VersionAfter(order, *result->firmware);
    // With an expected version, an unreadable one fails as well, since an empty optional never
    // equals it. With none expected, any version passes.
    if (expected && result->versionAfter != expected) {
        result->failedStep = FlashStep::kReturn;
        result->detail = QStringLiteral("%1, not %2")
                             .arg(DescribeReturn(*result), FormatVersionLabel(*expected));
    }
}

// The result of the worker's part, from its progress and the requests the recorder saw.
void TakeJobOutcome(const JobProgress& tally, const RequestRecorder& recorder, bool reset,
                    FlashResult* result) {
    result->elapsedMs = tally.elapsedMs;
    // done[0] counts the write pass and done[1] the verify pass, so bytesReadBack stays 0 without
    // verify.
    result->bytesWritten = tally.done[0];
    result->bytesReadBack = tally.done[1];
    result->request = recorder.FirstFailure();
    result->jobSucceeded = tally.succeeded.value_or(false);
    if (!result->jobSucceeded) {
        // Example: a failure at pass 2 is kVerify, while one at pass 1 or 0 is kWrite.
        result->failedStep = tally.pass >= 2 ? FlashStep::kVerify : FlashStep::kWrite;
        if (!result->request) {
            result->detail = tally.pass >= 2 ? QStringLiteral("the read-back differs from the file")
                                             : QStringLiteral("the job was refused");
        }
        return;
    }
    // The worker does not look at the reset's answer; the only request after a success is it.
    if (reset && result->request) {
        result->failedStep = FlashStep::kReset;
        return;
    }
    result->request.reset();
}

}  // namespace

const FlashResult& RunPreparedJob(PreparedJob& prepared, Worker& worker, const SessionHooks& hooks,
                                  const ProgressSink& onProgress) {
    FlashResult& result = prepared.result;
    result = StartResult(prepared);
    JobProgress tally;
    // The connection is dropped before returning, because the lambda refers to tally on this stack
    // frame.
    const QMetaObject::Connection listening =
        QObject::connect(&worker, &Worker::WorkerTheardState, [&](qulonglong report) {
            const JobProgress::Event event = tally.Note(report);
            if (onProgress) {
                onProgress(event, tally);
            }
        });
    const Worker::Outcome outcome = worker.RunJob(prepared.job);
    // Released before CheckReturn waits, so the claim is not held while the camera is away.
    prepared.recorder->ReleaseJob();  // the reset, if any, was the job's last request
    tally.succeeded = Succeeded(outcome.status);
    tally.elapsedMs = static_cast<uint32_t>(outcome.elapsedMs);
    TakeJobOutcome(tally, *prepared.recorder, prepared.order.reset, &result);
    // The return check runs only after a reset with a hook, and only when nothing failed before
    // it.
    if (result.failedStep == FlashStep::kNone && prepared.order.reset && hooks.awaitReturn) {
        CheckReturn(prepared.order, hooks, &result);
    }
    result.succeeded = result.failedStep == FlashStep::kNone;
    result.interrupted = !result.succeeded && hooks.abort != nullptr && hooks.abort->load();
    HandOver(&result);  // to whoever hears the outcome on another thread
    worker.ReportOutcome(outcome);
    QObject::disconnect(listening);
    return result;
}

// The result for a job whose first half failed. It is marked interrupted when abort was already
// set.
FlashResult NotReadyResult(const PreparedJob& prepared, const std::atomic<bool>* abort) {
    FlashResult result = StartResult(prepared);
    result.interrupted = abort != nullptr && abort->load();
    return result;
}

FlashResult RunFlashSession(XuDevice* device, uint32_t node, const FlashOrder& order,
                            const MessageSink& sink, const ProgressSink& onProgress,
                            const SessionHooks& hooks) {
    PreparedJob prepared = OpenAndPrepare(device, node, order, sink, hooks.abort);
    if (prepared.failedStep != FlashStep::kNone) {
        return NotReadyResult(prepared, hooks.abort);
    }
    // The worker lives only for this call. The returned reference into prepared.result is copied
    // out before prepared goes.
    Worker worker;
    return RunPreparedJob(prepared, worker, hooks, onProgress);
}
