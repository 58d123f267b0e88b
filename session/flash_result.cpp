// SPDX-License-Identifier: Apache-2.0
#include "session/flash_result.h"

#include "device/status_text.h"
#include "prepare/version_label.h"

const char* FlashStepName(FlashStep step) {
    // kNone and any value outside the enum fall through to the empty string.
    switch (step) {
        case FlashStep::kOpen:
            return "open";
        case FlashStep::kPrepare:
            return "prepare";
        case FlashStep::kWrite:
            return "write";
        case FlashStep::kVerify:
            return "verify";
        case FlashStep::kReset:
            return "reset";
        case FlashStep::kReturn:
            return "return";
        case FlashStep::kNone:
            break;
    }
    return "";
}

QString OutcomeName(const FlashResult& result) {
    // The checks run in order: success first, then passed over, then interrupted against plain
    // failure. A passed-over camera never reads as interrupted.
    if (result.succeeded) {
        return QStringLiteral("success");
    }
    switch (result.passedOver) {
        case PassedOver::kSkipped:
            return QStringLiteral("skipped");
        case PassedOver::kRefused:
            return QStringLiteral("refused");
        case PassedOver::kNo:
            break;
    }
    return result.interrupted ? QStringLiteral("interrupted") : QStringLiteral("failure");
}

QString HeldCause(const std::string& holder) {
    // An empty holder, when the claim could not tell who holds the camera, reads as "another
    // process".
    return QStringLiteral("the camera is held for a job by %1")
        .arg(holder.empty() ? QStringLiteral("another process") : QString::fromStdString(holder));
}

FlashResult PassedOverResult(PassedOver how, const QString& why) {
    FlashResult result;
    result.passedOver = how;
    result.detail = why;
    return result;
}

QString DescribeFailure(const FlashResult& result) {
    if (result.succeeded) {
        return {};
    }
    // A passed-over camera was sent nothing, so its detail is the whole text, with no step prefix.
    if (result.passedOver != PassedOver::kNo) {
        return result.detail;
    }
    QString text = QStringLiteral("%1 failed").arg(QLatin1String(FlashStepName(result.failedStep)));
    if (!result.request) {
        return result.detail.isEmpty() ? text : text + QStringLiteral(": ") + result.detail;
    }
    const FailedRequest& request = *result.request;
    // A packet of 0 adds no position to the text.
    if (request.packet != 0) {
        text += QStringLiteral(" at packet %1 of %2").arg(request.packet).arg(request.packets);
    }
    text += QStringLiteral(" (selector %1): %2")
                .arg(request.selector)
                .arg(QString::fromStdString(DescribeStatus(request.status)));
    // Without an error name the status is shown as eight hex digits; for example, status 32
    // becomes 0x00000020.
    const QString name = request.errorName.empty()
                             ? QStringLiteral("0x%1").arg(static_cast<uint32_t>(request.status), 8,
                                                          16, QLatin1Char('0'))
                             : QString::fromStdString(request.errorName);
    // The name is skipped when the text already ends with it, so it is not repeated.
    if (!text.endsWith(name)) {
        text += QStringLiteral(" (%1)").arg(name);
    }
    return text;
}

QString DescribeReturn(const FlashResult& result) {
    // Empty unless the return check saw the camera come back. Once back, an unreadable version
    // still has its own text.
    if (!result.cameBack) {
        return {};
    }
    return result.versionAfter
               ? QStringLiteral("came back as %1").arg(FormatVersionLabel(*result.versionAfter))
               : QStringLiteral("came back, its version unreadable");
}
