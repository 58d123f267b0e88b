// SPDX-License-Identifier: Apache-2.0
#include "history/job_recorder.h"

// Stamps the record once and appends that same object to the history and the flash log, flagging
// each failure on its own, with a later error overwriting an earlier one. A record whose event is
// "result" wakes the background sync even when an append failed.
bool JobRecorder::Record(const QJsonObject& record) {
    const QJsonObject stamped = Stamped(record, stamp_);
    bool kept = true;
    QString why;
    if (history_ != nullptr && !history_->Append(stamped, &why)) {
        historyFailed_ = true;
        kept = false;
        error_ = QStringLiteral("the station history cannot be written: %1").arg(why);
    }
    if (log_ != nullptr && !log_->Append(stamped)) {
        logFailed_ = true;
        kept = false;
        error_ = QStringLiteral("the flash log cannot be written: %1").arg(log_->Error());
    }
    if (sync_ != nullptr && stamped[QStringLiteral("event")] == QStringLiteral("result")) {
        sync_->Wake();
    }
    return kept;
}
