// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where a flashing run keeps its records: the flash log (--log), the station history (unless
// --no-history) and, through the history's outbox, the line's server. All are opened before
// discovery: one that cannot serve stops the run before any camera is touched.

#include <QString>

#include <memory>
#include <optional>

#include "cli/cli_options.h"
#include "history/history_sync.h"
#include "history/job_recorder.h"
#include "history/line_server.h"
#include "history/station_history.h"
#include "session/flash_log.h"

// The line's server the options name (--history-server, else DOVRANE_HISTORY_SERVER); false
// with *error for a URI that is not one.
bool ServerOfOptions(const CliOptions& options, std::optional<ServerAddress>* server,
                     QString* error);

class RunRecords {
  public:
    // 0, or the status to end with after saying why on stderr.
    int Open(const CliOptions& options);

    JobRecorder& Recorder() { return *recorder_; }
    StationHistory* History() { return historyOpen_ ? &history_ : nullptr; }
    const std::optional<ServerAddress>& Server() const { return server_; }

  private:
    FlashLog log_;
    StationHistory history_;
    bool historyOpen_ = false;
    std::optional<ServerAddress> server_;
    std::unique_ptr<BackgroundSync> sync_;
    std::unique_ptr<JobRecorder> recorder_;
};

// Says why on stderr, as the tool says everything that ends it.
void SayError(const QString& text);
