// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>

#include "session/flash_session.h"

// A job's progress on a stream: a redrawn bar with percent, bytes, rate and time left on a
// terminal, plain lines at every tenth otherwise.
class ProgressPrinter {
  public:
    ProgressPrinter(FILE* stream, bool terminal) : out_(stream), isTerminal_(terminal) {}

    void OnProgress(JobProgress::Event event, const JobProgress& progress);

  private:
    void StartPass(int pass);
    void Show(uint32_t done, uint32_t total);

    FILE* out_;
    bool isTerminal_;
    int pass_ = 0;  // 1 while writing, 2 while verifying (the passes restart the bar from 0)
    int lastStep_ = -1;
    QElapsedTimer clock_;
};
