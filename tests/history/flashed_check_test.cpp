// SPDX-License-Identifier: Apache-2.0
#include "history/flashed_check.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "backends/sim/sim_camera.h"
#include "tests/history/history_records.h"

// A camera is passed over only when its serial has a success with this firmware and it still
// shows that firmware's version; one that cannot be recognised is flashed, with a warning.
TEST(FlashedCheck, PassesOverOnlyACameraThatRunsThisFirmware) {
    QTemporaryDir dir;
    StationHistory history;
    QString error;
    ASSERT_TRUE(history.Open(dir.filePath("history.sqlite"), &error));
    const QJsonObject start = StartAt("2026-12-11T08:00:00.000Z", "0042", "1-1");
    ASSERT_TRUE(history.Append(start, &error));
    ASSERT_TRUE(history.Append(ResultOf(start, "success"), &error));

    struct Case {
        const char* name;
        const char* serial;
        const char* sha256;
        std::optional<uint16_t> fileVersion;
        std::optional<uint16_t> recipeVersion;  // the order's own, which a HEX file may need
        uint16_t shown;  // the version the camera displays
        bool passedOver;
    };
    const QString flashedSha = QString("ab").repeated(32);
    const Case cases[] = {
        {"runs it", "0042", "ab", 0x0301, std::nullopt, 0x0301, true},
        {"a HEX file carries no version", "0042", "ab", std::nullopt, std::nullopt, 0x0213, true},
        {"a recipe's version on a HEX file", "0042", "ab", std::nullopt, 0x0301, 0x0213, false},
        {"flashed since with another", "0042", "ab", 0x0301, std::nullopt, 0x0213, false},
        {"another firmware", "0042", "cd", 0x0301, std::nullopt, 0x0301, false},
        {"another camera", "0043", "ab", 0x0301, std::nullopt, 0x0301, false},
        {"no serial", "", "ab", 0x0301, std::nullopt, 0x0301, false},
    };
    for (const Case& c : cases) {
        SimCameraConfig config;
        config.xu.displayVersion = c.shown;
        auto camera = std::make_shared<SimCamera>(config);
        FoundCamera found{{0, "Cam    VID_1D6B&PID_0102", "/dev/video0", "1-1", c.serial},
                          nullptr,
                          camera,
                          4};
        auto firmware = std::make_shared<FirmwareFile>();
        firmware->sha256 = QString(c.sha256).repeated(32);
        firmware->version = c.fileVersion;
        FlashOrder order;
        order.inputs.firmware = firmware;
        order.returnVersion = c.recipeVersion;
        QStringList warnings;
        FlashedCheck check(&history, std::nullopt,
                           [&warnings](const QString& text) { warnings << text; });
        const std::optional<QString> why = check.AlreadyFlashed(found, order);
        EXPECT_EQ(why.has_value(), c.passedOver) << c.name;
        if (c.passedOver) {
            EXPECT_EQ(*why, "serial 0042 already flashed with this firmware on 2026-12-11 at "
                            "station-3");
        }
        EXPECT_EQ(warnings.size(), QString(c.serial).isEmpty() ? 1 : 0) << c.name;
    }
}
