// SPDX-License-Identifier: Apache-2.0
#include "history/history_sync.h"

namespace {

// Sends a station's outbox to the line's server in batches of up to 500 records, and moves the
// station's per-server mark only after the server has taken each batch. SyncOutbox repeats the
// cycle of Unsent, Send and MarkSent on the calling thread until Unsent comes back empty.
// BackgroundSync runs that loop on a thread of its own, which opens and owns its StationHistory
// and LineServer. Callers wake that thread through pending_, guarded by mutex_. A failed sync
// drops the connection so the next wake reconnects, and only the first error is ever warned.
constexpr int kBatch = 500;

}  // namespace

std::optional<int> SyncOutbox(StationHistory& station, LineServer& server, QString* error) {
    int sent = 0;
    for (;;) {
        // The mark later becomes the last record's id, so this relies on Unsent giving records
        // oldest first; a batch of ids 501 to 1000 leaves the mark at 1000.
        const std::optional<QList<QJsonObject>> batch = station.Unsent(server.Key(), kBatch, error);
        if (!batch) {
            return std::nullopt;
        }
        // An empty batch means the mark has caught up: the count so far is the result, 0 when
        // nothing waited.
        if (batch->isEmpty()) {
            return sent;
        }
        // The mark moves only once the server took the batch: a batch it took before a crash
        // is sent again and changes nothing there.
        if (!server.Send(*batch, error) ||
            !station.MarkSent(server.Key(), static_cast<qint64>(batch->last()[QStringLiteral("id")].toDouble()), error)) {
            return std::nullopt;
        }
        sent += static_cast<int>(batch->size());
    }
}

BackgroundSync::BackgroundSync(QString stationPath, ServerAddress server, Warn warn)
    : stationPath_(std::move(stationPath)),
      server_(std::move(server)),
      warn_(std::move(warn)),
      thread_(&BackgroundSync::Run, this) {}

BackgroundSync::~BackgroundSync() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        pending_ = true;
    }
    woken_.notify_all();
    thread_.join();
}

void BackgroundSync::Wake() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_ = true;
    }
    woken_.notify_all();
}

void BackgroundSync::Run() {
    StationHistory station;
    LineServer server(server_);
    QString error;
    bool opened = station.Open(stationPath_, &error);
    bool connected = false;
    bool warned = false;
    for (bool last = false; !last;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate absorbs spurious wakeups, and several Wake calls made before the
            // thread gets here collapse into a single sync.
            woken_.wait(lock, [this] { return pending_; });
            pending_ = false;
            // stopping_ is read under the same lock as pending_, so the destructor's wake still
            // runs one final sync before the loop ends.
            last = stopping_;
        }
        error.clear();
        // A held connection is reused, and Connect is tried only when none is held; if the station
        // file did not open, the short-circuit skips Connect altogether.
        connected = opened && (connected || server.Connect(&error));
        if (connected && !SyncOutbox(station, server, &error)) {
            connected = false;  // the next try connects anew
        }
        // warned is never reset, so a BackgroundSync warns at most once in its life, even if the
        // server recovers and later fails again.
        if (!error.isEmpty() && !warned) {
            warned = true;
            warn_(QStringLiteral("the line's server %1 cannot take the records (%2); they wait "
                                 "in %3 for the next sync")
                      .arg(server.Key(), error, stationPath_));
        }
    }
}
