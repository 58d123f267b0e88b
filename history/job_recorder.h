// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where a job's records go: the station history, and the flash log when one is named. Each
// record is stamped once, so both hold the same; after a result the line's server is sent what
// it does not have yet.

#include <QJsonObject>
#include <QString>

#include "history/history_sync.h"
#include "history/station_history.h"
#include "session/flash_log.h"

class JobRecorder {
  public:
    // Any of history, log and sync may be null: that place is not kept.
    JobRecorder(RecordStamp stamp, StationHistory* history, FlashLog* log, BackgroundSync* sync)
        : stamp_(std::move(stamp)), history_(history), log_(log), sync_(sync) {}

    // False when a place did not take the record; the error says which and why.
    bool Record(const QJsonObject& record);
    bool HistoryFailed() const { return historyFailed_; }
    bool LogFailed() const { return logFailed_; }
    // "the station history cannot be written: ...", or the log's likewise; the latest.
    const QString& Error() const { return error_; }

  private:
    RecordStamp stamp_;
    StationHistory* history_;
    FlashLog* log_;
    BackgroundSync* sync_;
    bool historyFailed_ = false;
    bool logFailed_ = false;
    QString error_;
};
