/*
 * Flashes firmware to one camera. OpenAndPrepare loads the firmware if needed, claims the device,
 * opens it at its node and builds the job; every failure after the claim releases it.
 * RunFlashSession wraps the device in a RequestRecorder so the first failing request can be named.
 * RunRecordedSession then runs the Worker's job on the calling thread, feeding each decoded report
 * to a JobProgress tally and the caller's sink. Afterwards it releases the claim, chooses the
 * failed step from the pass reached, checks the reset and optionally waits for the camera's
 * return; the abort flag is folded in last.
 */
#include "download/flash_session.h"

#include <algorithm>

#include "device/command_set.h"
#include "download/camera_actions.h"
#include "image/version_label.h"

void JobProgress::Note(const Worker::Report& report) {
    // A maximum report opens the next pass, capped at 2, and replaces the total. For example, a
    // maximum of 4096 followed by values 1024, 4096 and 4200 leaves done[0] at 4096. Values before
    // any maximum are ignored.
    if (report.kind == Worker::kProgressMaximum) {
        pass = std::min(pass + 1, 2);
        total = report.value;
    } else if (report.kind == Worker::kProgressValue && pass > 0 && report.value > 0) {
        // A pass opens with a value of 0 before its maximum: it belongs to the next pass. The
        // last packet's report may run past the total by its padding.
        done[pass - 1] = std::min(report.value, total);
    }
}

PreparedJob OpenAndPrepare(XuDevice* device, uint32_t node, const FlashOrder& order,
                           const MessageSink& sink) {
    PreparedJob prepared;
    PrepareInputs inputs = order.inputs;
    // Supplied firmware is used as given. Only when checking is asked for and none came with the
    // order is the file loaded, and a refusal stops before any device request.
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
    std::string holder;
    // The claim comes before DevOpen, and every failure path from here on releases it before
    // returning.
    if (!device->ClaimForJob(&holder)) {
        prepared.failedStep = FlashStep::kOpen;
        prepared.heldElsewhere = true;
        prepared.detail = HeldCause(holder);
        sink(QStringLiteral("设备初始化失败"));
        return prepared;
    }
    uint16_t packetLength = 0;
    std::string openStep;
    // openStep keeps only the last text the open sequence reported, and that text becomes the
    // failure detail.
    if (DevOpen(device, NodeAddress::Id(node), &prepared.versionWord, &packetLength,
                [&openStep](const std::string& text) { openStep = text; }) != kSOk) {
        prepared.failedStep = FlashStep::kOpen;
        prepared.detail = QString::fromStdString(openStep);
        device->ReleaseJob();
        sink(QStringLiteral("设备初始化失败"));
        return prepared;
    }
    prepared.job = NewJob(device, node, order.verify, order.reset);
    // PrepareFwImage is told whether the open reported version word 1. Any non-zero return is a
    // preparation failure, with its cause left in detail.
    if (PrepareFwImage(inputs, prepared.versionWord == 1, prepared.job, sink, &prepared.detail) !=
        0) {
        prepared.failedStep = FlashStep::kPrepare;
        device->ReleaseJob();
        return prepared;
    }
    // A ready job carries no detail, even if preparation wrote some.
    prepared.detail.clear();
    return prepared;
}

namespace {

// The camera is only done once it runs the new firmware: back at its port in time, showing the
// version the firmware carries, where it carries one.
void CheckReturn(const FlashOrder& order, const SessionHooks& hooks, FlashResult* result) {
    // The wait gets the session's abort flag, so stopping the session also ends this wait. The
    // timeout is shown in seconds, so 15000 ms appears as 15.
    const std::optional<ReturnedCamera> back = hooks.awaitReturn(order.returnTimeout, hooks.abort);
    if (!back) {
        result->failedStep = FlashStep::kReturn;
        result->detail = QStringLiteral("the camera did not come back within %1 s")
                             .arg(static_cast<double>(order.returnTimeout.count()) / 1000);
        return;
    }
    result->cameBack = true;
    // The version is read from the device and node the hook hands back, not from the ones that
    // were flashed.
    result->versionAfter = ReadDisplayedVersion(back->device.get(), back->node).word;
    const std::optional<uint16_t> expected = result->firmware->version;
    // When the firmware carries no version word, coming back in time is enough.
    if (expected && result->versionAfter != expected) {
        result->failedStep = FlashStep::kReturn;
        result->detail = QStringLiteral("%1, not %2")
                             .arg(DescribeReturn(*result), FormatVersionLabel(*expected));
    }
}

FlashResult RunRecordedSession(RequestRecorder* recorder, uint32_t node, const FlashOrder& order,
                               const MessageSink& sink, const ReportSink& onReport,
                               const SessionHooks& hooks) {
    FlashResult result;
    // The recorder is passed as the device, so every open and preparation request goes through it.
    // Its first failure is taken at once so that a preparation failure can name its request.
    const PreparedJob prepared = OpenAndPrepare(recorder, node, order, sink);
    result.request = recorder->FirstFailure();
    result.detail = prepared.detail;
    result.heldElsewhere = prepared.heldElsewhere;
    result.firmware = prepared.firmware;
    if (prepared.failedStep != FlashStep::kNone) {
        result.failedStep = prepared.failedStep;
        return result;
    }
    result.versionWord = prepared.versionWord;

    Worker worker;
    JobProgress tally;
    uint32_t outcome = Worker::kFailed;
    // outcome starts as failed, and only success or failure reports change it and the elapsed
    // time. A job that sends no final report therefore counts as failed.
    QObject::connect(&worker, &Worker::WorkerTheardState, [&](qulonglong state) {
        const Worker::Report report = Worker::DecodeReport(state);
        tally.Note(report);
        if (report.kind == Worker::kSucceeded || report.kind == Worker::kFailed) {
            outcome = report.kind;
            result.elapsedMs = report.value;
        }
        onReport(report, tally);
    });
    worker.WorkerLoadFw(prepared.job);
    // The claim is released whatever the outcome, because OpenAndPrepare left it held for the
    // ready job.
    recorder->ReleaseJob();  // the reset, if any, was the job's last request
    result.bytesWritten = tally.done[0];
    result.bytesReadBack = tally.done[1];
    result.request = recorder->FirstFailure();
    result.jobSucceeded = outcome == Worker::kSucceeded;
    if (!result.jobSucceeded) {
        // A failure after the second maximum report is counted as kVerify; any earlier failure is
        // kWrite.
        result.failedStep = tally.pass >= 2 ? FlashStep::kVerify : FlashStep::kWrite;
        // A recorded failing request explains itself, so the generic text is used only when none
        // was recorded.
        if (!result.request) {
            result.detail = tally.pass >= 2 ? QStringLiteral("the read-back differs from the file")
                                            : QStringLiteral("the job was refused");
        }
        return result;
    }
    // The worker does not look at the reset's answer; the only request after a success is it.
    if (order.reset && result.request) {
        result.failedStep = FlashStep::kReset;
        return result;
    }
    // Cleared so that a session that goes on to succeed reports no failing request.
    result.request.reset();
    // The return check runs only when a reset was ordered and a waiting hook is set.
    if (order.reset && hooks.awaitReturn) {
        CheckReturn(order, hooks, &result);
        if (result.failedStep == FlashStep::kReturn) {
            return result;
        }
    }
    result.succeeded = true;
    return result;
}

}  // namespace

FlashResult RunFlashSession(XuDevice* device, uint32_t node, const FlashOrder& order,
                            const MessageSink& sink, const ReportSink& onReport,
                            const SessionHooks& hooks) {
    RequestRecorder recorder(device, hooks.abort);
    FlashResult result = RunRecordedSession(&recorder, node, order, sink, onReport, hooks);
    // Only an unsuccessful session counts as interrupted, and only when the abort flag exists and
    // is set.
    result.interrupted = !result.succeeded && hooks.abort != nullptr && hooks.abort->load();
    return result;
}
