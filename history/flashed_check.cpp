// SPDX-License-Identifier: Apache-2.0
#include "history/flashed_check.h"

#include "session/camera_actions.h"

// A LineServer exists only when an address is given. Without one, the station history alone is
// asked.
FlashedCheck::FlashedCheck(StationHistory* history, const std::optional<ServerAddress>& server,
                           Warn warn)
    : history_(history),
      server_(server ? std::make_unique<LineServer>(*server) : nullptr),
      warn_(std::move(warn)) {}

FlashedCheck::~FlashedCheck() = default;

std::optional<QJsonObject> FlashedCheck::LastSuccess(const QString& serial,
                                                     const QString& sha256) {
    // The station's error is warned and cleared before the server is tried. Otherwise it would be
    // taken for a server failure and stop further server lookups.
    QString error;
    std::optional<QJsonObject> found;
    if (history_ != nullptr) {
        found = history_->LastSuccess(serial, sha256, &error);
    }
    if (!error.isEmpty()) {
        warn_(error);
        error.clear();
    }
    // Asked when the station knows nothing: the camera may have been flashed at another one.
    if (!found && server_ && serverAnswers_) {
        // The short-circuit calls Connect only until it succeeds once. A failed Connect leaves its
        // text in error, which turns the server off below.
        connected_ = connected_ || server_->Connect(&error);
        if (connected_) {
            found = server_->LastSuccess(serial, sha256, &error);
        }
        if (!error.isEmpty()) {
            // From the first error on, this object never asks the server again. The warning is
            // given once.
            serverAnswers_ = false;
            warn_(QStringLiteral("the line's server cannot be asked (%1): only this station's "
                                    "records tell which cameras were flashed")
                         .arg(error));
        }
    }
    return found;
}

std::optional<QString> FlashedCheck::AlreadyFlashed(const FoundCamera& camera,
                                                    const FlashOrder& order) {
    // The order must carry a firmware; it is dereferenced without a check.
    const FirmwareFile& firmware = *order.inputs.firmware;
    const QString serial = QString::fromStdString(camera.identity.serial);
    if (serial.isEmpty()) {
        warn_(QStringLiteral("%1 has no serial: it cannot be recognised and is flashed")
                     .arg(QString::fromStdString(camera.identity.label)));
        return std::nullopt;
    }
    const std::optional<QJsonObject> flashed = LastSuccess(serial, firmware.sha256);
    if (!flashed) {
        return std::nullopt;
    }
    // A camera flashed since with something else shows another version: it is flashed again.
    const std::optional<uint16_t> version = VersionAfter(order, firmware);
    // When VersionAfter gives no version, the record alone decides. Otherwise the camera's
    // displayed word must equal it, or the camera is flashed again.
    if (version && ReadDisplayedVersion(camera.device.get(), camera.node).word != version) {
        return std::nullopt;
    }
    // The date is the first ten characters of the record's time text.
    return QStringLiteral("serial %1 already flashed with this firmware on %2 at %3")
        .arg(serial, (*flashed)[QStringLiteral("time")].toString().left(10),
             (*flashed)[QStringLiteral("station")].toString());
}
