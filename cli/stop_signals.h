// SPDX-License-Identifier: Apache-2.0
#pragma once

// Ctrl+C and SIGTERM for the commands that flash. The first Ctrl+C asks the run to take no
// more cameras and let its jobs finish; a second one, or a SIGTERM, stops the jobs where they
// stand, their waits for returning cameras included. Either way every job is still recorded.

#include <atomic>

class StopSignals {
  public:
    // Installs the handlers for the object's life; one at a time.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the signal that stops the jobs: the abort flag the sessions watch.
    static const std::atomic<bool>* AbortFlag();
    bool StopRequested() const;
    bool AbortRequested() const { return AbortFlag()->load(); }
    // 128 + the number of the signal that stopped the jobs: 130 for Ctrl+C, 143 for SIGTERM.
    int ExitCode() const;
};
