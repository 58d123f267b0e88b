// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ostrel.h"
#include "backends/sim/sim_camera.h"
#include "backends/sim/sim_platform.h"

// One captured message box. The detailed text is not kept here; a test that needs it installs its
// own presenter.
struct ShownBox {
    QMessageBox::Icon icon;
    QString text;
};

// The real window in a scratch working directory (its CfgFile lives there), against simulated
// cameras, with message boxes captured instead of shown.
class WindowTest : public ::testing::Test {
  protected:
    // The window reads and writes CfgFile relative to the current directory, so the scratch
    // directory must be current and CfgFile must exist before Open. CfgPath builds the same paths
    // from workDir.
    void SetUp() override {
        ASSERT_TRUE(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        QDir().mkdir(QStringLiteral("CfgFile"));
    }

    void TearDown() override {
        // The window is destroyed while the scratch directory is still current.
        window.reset();
        QDir::setCurrent(previousDir);
    }

    // Plugs a simulated device into the platform the window is built on. Its path is built from
    // vendor 0x1d6b and productId, used twice. A second camera therefore needs another productId
    // to get a different path, and Unplug finds a camera by the same triple.
    std::shared_ptr<SimCamera> AddCamera(SimCameraConfig config = {}, uint16_t productId = 0x0102,
                                         const char* name = "Sim Camera") {
        SimDeviceEntry entry;
        entry.friendlyName = name;
        entry.devicePath = SimDevicePath(0x1d6b, productId, productId);
        auto camera = std::make_shared<SimCamera>(std::move(config));
        entry.filter = camera;
        platform.Plug(std::move(entry));
        return camera;
    }

    // Each call builds a new window on the same platform. `boxes` is not cleared, so boxes from an
    // earlier window stay in it.
    void Open() {
        window = std::make_unique<Ostrel>(platform);
        window->SetMessagePresenter([this](QMessageBox::Icon icon, const QString& text) {
            boxes.push_back({icon, text});
        });
    }

    template <typename T>
    T* Widget(const char* name) const {
        // EXPECT rather than ASSERT: a missing widget fails the test, but the caller still
        // receives null.
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QString CfgPath(const QString& name) const { return workDir.filePath("CfgFile/" + name); }

    // The load button is enabled again once a job is over. Returns false after 20 seconds without
    // that.
    bool WaitUntilIdle() {
        auto* load = Widget<QPushButton>("pButnLoadFW");
        return QTest::qWaitFor([load] { return load->isEnabled(); }, 20000);
    }

    QTemporaryDir workDir;
    QString previousDir;
    SimPlatform platform;
    std::unique_ptr<Ostrel> window;
    std::vector<ShownBox> boxes;
};
