// SPDX-License-Identifier: Apache-2.0
#pragma once

// A scratch configuration directory with the sample boot software and firmware, and simulated
// cameras to flash with the flash layer.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "backends/sim/sim_trace.h"
#include "session/flash_session.h"
#include "tests/sample_files.h"

class FlashSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { CopySampleFiles(dir); }

    // 512-byte packets make firmware.bin's 98304 bytes exactly 192 packets, the figure the session
    // tests count with; version word 2 by default, while 1 makes the job send the boot software as
    // well.
    static SimCameraConfig Camera(uint16_t versionWord = 2) {
        SimCameraConfig config;
        config.xu.packetLength = 512;
        config.xu.versionWord = versionWord;
        return config;
    }

    // Every path lies in the scratch folder, so a missing file such as nothing.bin fails at
    // prepare with a path the tests match only by its end.
    FlashOrder Order(const char* file, bool verify, bool reset) const {
        FlashOrder order;
        order.firmwarePath = dir.filePath(file);
        order.inputs = {dir.filePath("CfgFile"), nullptr, QStringLiteral("0"), true};
        order.verify = verify;
        order.reset = reset;
        return order;
    }

    // Turns each recorded request into a text line, so two runs can be compared request for
    // request, in order.
    static std::vector<std::string> Lines(const SimXuModel& model) {
        std::vector<std::string> lines;
        for (const SimTraffic& traffic : model.Traffic()) {
            lines.push_back(SimTrafficLine(traffic));
        }
        return lines;
    }

    // Flashes at node 4, gathers the texts the window would show into messages, and ignores
    // progress.
    FlashResult Flash(SimCamera& camera, const FlashOrder& order) {
        return RunFlashSession(
            &camera, 4, order, [this](const QString& text) { messages << text; },
            [](JobProgress::Event, const JobProgress&) {});
    }

    QTemporaryDir dir;
    QStringList messages;
};
