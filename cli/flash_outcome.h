// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a flash ends on the command line, for one camera and for many: the exit status, the
// lines that say what happened, and the records in the flash log.

#include <QString>

#include "cli/cli_options.h"
#include "history/job_recorder.h"
#include "session/flash_log.h"
#include "session/flash_result.h"
#include "session/flash_session.h"

// The exit status of one camera's flash: 0, the code of the step that failed, or that of a
// refusal.
int FlashExitCode(const FlashResult& result);

// One camera's line in a summary: index, label, outcome, elapsed ms, and the return or the
// failure's cause: "1  Cam    VID_1D6B&PID_0102  success  102ms  came back as V3.0.1".
QString ResultLine(const CameraIdentity& camera, const FlashResult& result);

// The verdict of a job after every step it was asked for: "烧写成功 时间:Nms" or "烧写失败";
// for a camera passed over, its outcome and why: "refused: the camera runs V4.0.0, newer …".
QString JobVerdict(const FlashResult& result);

// A run's records, as the recorder keeps them. A record a place does not take is an error: the
// reason goes to stderr (once), and the run stops taking cameras.
class RunLog {
  public:
    explicit RunLog(JobRecorder& recorder) : recorder_(recorder) {}
    // False when a place did not take the record.
    bool Record(const QJsonObject& record);
    bool Failed() const { return failed_; }
    // The status a run ends with when a record was not kept: the history's, else the log's.
    int FailureStatus() const;

  private:
    JobRecorder& recorder_;
    bool failed_ = false;
};

void PrintLine(FILE* stream, const QString& text);
