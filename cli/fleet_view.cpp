// SPDX-License-Identifier: Apache-2.0
#include "cli/fleet_view.h"

#include <QJsonDocument>

#include "cli/flash_outcome.h"

namespace {

// Pass 2 is named verify and every other pass write. Pass 0 means the camera is still opening, and
// callers handle that case themselves.
const char* PassName(int pass) {
    return pass == 2 ? "verify" : "write";
}

// A zero total gives 0 instead of dividing by zero. The product is taken in 64 bits so done*100
// cannot overflow; for example, 3,000,000 of 4,000,000 bytes gives 75.
int Percent(const FleetProgress& progress) {
    return progress.total == 0
               ? 0
               : static_cast<int>(static_cast<uint64_t>(progress.done) * 100 / progress.total);
}

void Print(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

FleetView::FleetView(Style style) : style_(style) {}

// cameras_ and shown_ grow together, so row i belongs to fleet job i, the same index that Message
// and Update use.
void FleetView::AddJob(const CameraIdentity& camera) {
    const std::lock_guard<std::mutex> lock(printing_);
    cameras_.push_back(camera);
    shown_.emplace_back();
}

// Only JSON output emits a start event; the other styles show nothing until the job runs.
void FleetView::Start(const CameraIdentity& camera) {
    const std::lock_guard<std::mutex> lock(printing_);
    if (style_ == Style::kJson) {
        Emit({{"event", "start"},
              {"index", camera.index},
              {"label", QString::fromStdString(camera.label)},
              {"devicePath", QString::fromStdString(camera.devicePath)}});
    }
}

void FleetView::Message(int camera, const QString& text) {
    const std::lock_guard<std::mutex> lock(printing_);
    // The live block is erased first so the message is not mixed into it. The next Update redraws
    // the block below the message.
    EraseLiveLines();
    Print(
        stderr,
        QStringLiteral("camera %1: %2").arg(cameras_[static_cast<size_t>(camera)].index).arg(text));
}

void FleetView::Update(const FlashFleet& fleet) {
    const std::lock_guard<std::mutex> lock(printing_);
    for (size_t i = 0; i < shown_.size(); ++i) {
        Shown& shown = shown_[i];
        shown.last = fleet.Progress(static_cast<int>(i));
        // A change of pass restarts the pass clock, so the rate is measured per pass. It also
        // resets step to -1, so the new pass reports its first tenth.
        if (shown.last.pass != shown.pass) {
            shown.pass = shown.last.pass;
            shown.step = -1;
            shown.passClock.start();
        }
        // Progress is reported in tenths. For example, 57% is step 5 and is printed as 50%; no new
        // line appears until 60%. Terminal style skips these lines and pass 0 reports nothing.
        const int step = Percent(shown.last) / 10;
        if (style_ == Style::kTerminal || shown.pass == 0 || step == shown.step) {
            continue;
        }
        shown.step = step;
        const CameraIdentity& camera = cameras_[i];
        if (style_ == Style::kJson) {
            Emit({{"event", "progress"},
                  {"index", camera.index},
                  {"label", QString::fromStdString(camera.label)},
                  {"pass", PassName(shown.pass)},
                  {"percent", step * 10},
                  {"bytes", static_cast<qint64>(shown.last.done)},
                  {"total", static_cast<qint64>(shown.last.total)}});
        } else {
            std::fprintf(stderr, "camera %d %-6s %3d%% %u/%u B\n", camera.index,
                         PassName(shown.pass), step * 10, shown.last.done, shown.last.total);
        }
    }
    // The terminal display redraws one live line per job in place of the previous block. drawn_
    // records that the block is on screen, so the next erase moves the cursor up over it.
    if (style_ == Style::kTerminal) {
        EraseLiveLines();
        for (size_t i = 0; i < shown_.size(); ++i) {
            std::fprintf(stderr, "%s\n", LiveLine(static_cast<int>(i)).toLocal8Bit().constData());
        }
        std::fflush(stderr);
        drawn_ = true;
    }
}

QString FleetView::LiveLine(int camera) const {
    const Shown& shown = shown_[static_cast<size_t>(camera)];
    const QString label =
        QString::fromStdString(cameras_[static_cast<size_t>(camera)].label).leftJustified(40);
    if (shown.last.finished) {
        return label + QStringLiteral(" done");
    }
    if (shown.pass == 0) {
        return label + QStringLiteral(" opening");
    }
    const double seconds = static_cast<double>(shown.passClock.nsecsElapsed()) / 1e9;
    // The rate is bytes done since this pass began, divided by seconds, divided by 1024. For
    // example, 2,048,000 bytes in 10 s gives 200.0 KiB/s; before any time has passed it is 0.
    const double rate = seconds > 0 ? shown.last.done / seconds / 1024 : 0;
    return label + QStringLiteral(" %1 %2% %3 KiB/s")
                       .arg(QLatin1String(PassName(shown.pass)), -6)
                       .arg(Percent(shown.last), 3)
                       .arg(rate, 7, 'f', 1);
}

void FleetView::EraseLiveLines() {
    if (drawn_) {
        // Up to the first live line, then clear to the end of the screen.
        std::fprintf(stderr, "\x1b[%zuA\x1b[J", shown_.size());
        drawn_ = false;
    }
}

void FleetView::Result(const CameraIdentity& camera, const FlashResult& result,
                       const QJsonObject& record) {
    const std::lock_guard<std::mutex> lock(printing_);
    // The JSON event is the job's result record with "event": "result" added. In other styles a
    // line appears only when results are announced, and the live block is erased first.
    if (style_ == Style::kJson) {
        QJsonObject event = record;
        event["event"] = "result";
        Emit(event);
    } else if (announceResults_) {
        EraseLiveLines();
        Print(stdout, ResultLine(camera, result));
        std::fflush(stdout);
    }
}

void FleetView::Emit(const QJsonObject& event) {
    // One compact object per line, flushed at once, so a reader of stdout sees each event as it
    // happens.
    std::fputs(QJsonDocument(event).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void FleetView::Summary(const std::vector<CameraResult>& cameras) {
    if (announceResults_ && style_ != Style::kJson) {
        Print(stdout, QStringLiteral("summary:"));
    }
    int succeeded = 0;
    int interrupted = 0;
    int passedOver = 0;
    for (const CameraResult& each : cameras) {
        succeeded += each.result.succeeded ? 1 : 0;
        interrupted += each.result.interrupted ? 1 : 0;
        passedOver += each.result.passedOver != PassedOver::kNo ? 1 : 0;
        // Each camera's line is printed in every non-JSON style, even when the "summary:" header
        // was left out.
        if (style_ != Style::kJson) {
            Print(stdout, ResultLine(each.camera, each.result));
        }
    }
    const int count = static_cast<int>(cameras.size());
    if (style_ == Style::kJson) {
        Emit({{"event", "summary"},
              {"cameras", count},
              {"succeeded", succeeded},
              {"failed", count - succeeded - interrupted - passedOver},
              {"interrupted", interrupted},
              {"passedOver", passedOver}});
        return;
    }
    // For example, 3 successes among 5 cameras with 1 passed over prints "3 of 5 cameras flashed,
    // 1 passed over".
    Print(stdout, QStringLiteral("%1 of %2 cameras flashed%3")
                      .arg(succeeded)
                      .arg(count)
                      .arg(passedOver > 0 ? QStringLiteral(", %1 passed over").arg(passedOver)
                                          : QString()));
}
