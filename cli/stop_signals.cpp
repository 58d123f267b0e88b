// SPDX-License-Identifier: Apache-2.0
#include "cli/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace {

// These atomics are shared between the signal handler and the threads that poll them, which is why
// they must be lock-free.
std::atomic<bool> abortRequested{false};
std::atomic<int> stopSignal{0};
std::atomic<int> interrupts{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "touched from a signal handler");

void Say(const char* text, size_t length) {
    // write, not stdio: the one output a signal handler may use.
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text, length);
}

void OnSignal(int number) {
    // fetch_add returns the earlier count, so only the first SIGINT asks for a graceful stop. A
    // second SIGINT, or any SIGTERM, also sets the abort flag.
    if (number == SIGINT && interrupts.fetch_add(1) == 0) {
        stopSignal.store(number);
        static const char kFirst[] =
            "dovrane-cli: stopping once the running jobs are done; Ctrl+C again stops them now\n";
        Say(kFirst, sizeof kFirst - 1);
        return;
    }
    stopSignal.store(number);
    abortRequested.store(true);
}

}  // namespace

StopSignals::StopSignals() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

StopSignals::~StopSignals() {
    // Default handling is restored, so a signal that arrives after the run ends the process as
    // usual.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

const std::atomic<bool>* StopSignals::AbortFlag() {
    return &abortRequested;
}

bool StopSignals::StopRequested() const {
    return stopSignal.load() != 0;
}

int StopSignals::ExitCode() const {
    // A stop by SIGINT (2) exits with 130. With no signal, the result is 128.
    return 128 + stopSignal.load();
}
