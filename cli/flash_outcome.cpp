// SPDX-License-Identifier: Apache-2.0
#include "cli/flash_outcome.h"

#include "session/operator_messages.h"

#include <cstdio>

int FlashExitCode(const FlashResult& result) {
    // A refusal yields 19 regardless of failedStep. Otherwise failure at open yields 12 when
    // another process holds the camera and 4 when it does not. A step outside the listed cases
    // falls through to 1.
    if (result.passedOver == PassedOver::kRefused) {
        return kExitRefused;
    }
    switch (result.failedStep) {
        case FlashStep::kNone:
            return kExitOk;
        case FlashStep::kOpen:
            return result.heldElsewhere ? kExitBusy : kExitOpen;
        case FlashStep::kPrepare:
            return kExitPrepare;
        case FlashStep::kWrite:
            return kExitWrite;
        case FlashStep::kVerify:
            return kExitVerify;
        case FlashStep::kReset:
            return kExitReset;
        case FlashStep::kReturn:
            return kExitReturn;
    }
    return kExitFailure;
}

QString JobVerdict(const FlashResult& result) {
    // A passed-over camera's verdict is its outcome name, a colon and the detail. Any other camera
    // gets the success text with elapsed ms, or the failure text.
    if (result.passedOver != PassedOver::kNo) {
        return OutcomeName(result) + QStringLiteral(": ") + result.detail;
    }
    return result.succeeded ? FlashSucceededText(result.elapsedMs) : FlashFailedText();
}

QString ResultLine(const CameraIdentity& camera, const FlashResult& result) {
    const QString tail = result.succeeded ? DescribeReturn(result) : DescribeFailure(result);
    // The two-space separator and tail are appended only when the tail is non-empty, so a line
    // with nothing to add has no trailing spaces.
    return QStringLiteral("%1  %2  %3  %4ms%5")
        .arg(camera.index)
        .arg(QString::fromStdString(camera.label))
        .arg(OutcomeName(result))
        .arg(result.elapsedMs)
        .arg(tail.isEmpty() ? QString() : QStringLiteral("  ") + tail);
}

bool RunLog::Record(const QJsonObject& record) {
    if (recorder_.Record(record)) {
        return true;
    }
    // Only the first refused record prints its reason. failed_ stays set, so later records are
    // still attempted and Failed() keeps reporting the earlier loss.
    if (!failed_) {
        PrintLine(stderr, QStringLiteral("dovrane-cli: ") + recorder_.Error());
    }
    failed_ = true;
    return false;
}

int RunLog::FailureStatus() const {
    // A history failure (15) takes precedence over a flash-log failure (13).
    return recorder_.HistoryFailed() ? kExitHistory : kExitLogWrite;
}

void PrintLine(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}
