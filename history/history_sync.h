// SPDX-License-Identifier: Apache-2.0
#pragma once

// Sending the station's outbox to the line's server: the records the server does not have
// yet, in batches, each record idempotent by its job and event, so a batch sent again never
// doubles a row, and nothing is lost when the server cannot be reached.

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "history/line_server.h"
#include "history/station_history.h"

// Sends everything waiting, on the calling thread; the number of records sent, or nothing with
// *error (what was sent before stays sent).
std::optional<int> SyncOutbox(StationHistory& station, LineServer& server, QString* error);

// The outbox sent on a thread of its own whenever it is woken (after each job), so no job
// waits for the network. A server that cannot be reached is said once; what waits goes at the
// next try.
class BackgroundSync {
  public:
    using Warn = std::function<void(const QString& text)>;

    BackgroundSync(QString stationPath, ServerAddress server, Warn warn);
    // One last try, then the thread ends.
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    void Wake();

  private:
    void Run();

    const QString stationPath_;
    const ServerAddress server_;
    const Warn warn_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool pending_ = true;  // the first try comes at once
    bool stopping_ = false;
    std::thread thread_;
};
