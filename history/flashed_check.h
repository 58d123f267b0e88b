// SPDX-License-Identifier: Apache-2.0
#pragma once

// --skip-flashed: whether a camera already runs this firmware, as the records tell it (the
// station history, else the line's server when one is named) and as the camera shows it.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "discovery/discovery.h"
#include "history/line_server.h"
#include "history/station_history.h"
#include "session/flash_order.h"

class FlashedCheck {
  public:
    using Warn = std::function<void(const QString& text)>;

    // Either may be absent; the check asks what there is. What it cannot ask, and a camera it
    // cannot recognise, it says through `warn`.
    FlashedCheck(StationHistory* history, const std::optional<ServerAddress>& server, Warn warn);
    ~FlashedCheck();

    // Why the camera is passed over ("serial 0042 already flashed with this firmware on
    // 2026-12-11 at station-3"), or nothing: flash it with the order's firmware. A camera
    // without a serial cannot be recognised: it is flashed, after a warning.
    std::optional<QString> AlreadyFlashed(const FoundCamera& camera, const FlashOrder& order);

  private:
    std::optional<QJsonObject> LastSuccess(const QString& serial, const QString& sha256);

    StationHistory* history_;
    std::unique_ptr<LineServer> server_;
    Warn warn_;
    bool connected_ = false;
    bool serverAnswers_ = true;
};
