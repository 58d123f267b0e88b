// SPDX-License-Identifier: Apache-2.0
#include "app/run_window.h"

#include <QApplication>

#include "app/ostrel.h"

int RunWindow(int argc, char** argv, PlatformKind kind) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dovrane"));  // its data folder
    // Registered before the window exists, so the queued StartLoadFwThread signal can carry a
    // data_info to the worker thread.
    qRegisterMetaType<data_info>("data_info");
    const std::unique_ptr<DevicePlatform> platform = CreatePlatform(kind);
    Ostrel window(*platform);
    window.show();
    return app.exec();
}
