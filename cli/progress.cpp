// SPDX-License-Identifier: Apache-2.0
#include "cli/progress.h"

void ProgressPrinter::OnProgress(JobProgress::Event event, const JobProgress& progress) {
    // An outcome after a drawn bar ends the terminal's redrawn line, so the text that follows
    // starts on a line of its own.
    if (event == JobProgress::Event::kOutcome && isTerminal_ && pass_ > 0) {
        std::fputc('\n', out_);
    }
    const bool moved = event == JobProgress::Event::kValue || event == JobProgress::Event::kMaximum;
    // Only value and maximum changes in a real pass are drawn; pass 0 draws nothing.
    if (!moved || progress.pass == 0) {
        return;
    }
    if (progress.pass != pass_) {
        // A new pass resets the step and restarts the rate clock, so the bar starts again from 0.
        StartPass(progress.pass);
    }
    // Nothing is drawn until the pass has moved at least one byte.
    if (progress.Done() > 0) {
        Show(progress.Done(), progress.total);
    }
}

void ProgressPrinter::StartPass(int pass) {
    if (isTerminal_ && pass_ > 0) {
        std::fputc('\n', out_);
    }
    pass_ = pass;
    lastStep_ = -1;
    clock_.start();
}

void ProgressPrinter::Show(uint32_t done, uint32_t total) {
    const char* name = pass_ == 1 ? "write " : "verify";
    // A total of 0 counts as complete. A fraction of 0.537 gives step 53 on a terminal and step 5
    // on a pipe, printed as 50%.
    const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / total;
    // A pipe gets a line per tenth, a terminal a redraw per percent.
    const int step = static_cast<int>(fraction * (isTerminal_ ? 100 : 10));
    if (step == lastStep_) {
        return;
    }
    lastStep_ = step;
    if (!isTerminal_) {
        std::fprintf(out_, "%s %3d%% %u/%u B\n", name, step * 10, done, total);
        return;
    }
    constexpr int kWidth = 30;
    // At 0.537, 16 of the 30 columns are filled; the precision cuts the string of 30 # to that
    // length, and spaces pad the other 14.
    const int filled = static_cast<int>(fraction * kWidth);
    const double seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    const double rate = seconds > 0 ? done / seconds : 0;
    // The time left assumes the rate so far holds for the remaining bytes; with no rate yet it
    // shows 0.
    const double left = rate > 0 ? (total - done) / rate : 0;
    std::fprintf(out_, "\r%s [%-*.*s%*s] %3d%% %u/%u B %7.1f KiB/s %5.1f s left", name, filled,
                 filled, "##############################", kWidth - filled, "",
                 static_cast<int>(fraction * 100), done, total, rate / 1024, left);
    std::fflush(out_);
}
