// SPDX-License-Identifier: Apache-2.0
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/worker.h"

// Widget and cross-thread tests need an application object and the data_info registration,
// as the program's own entry makes them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // test discovery runs without ctest's env
    }
    // The jobs a test records go to a history of its own, never the user's.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    qRegisterMetaType<data_info>("data_info");
    return RUN_ALL_TESTS();
}
