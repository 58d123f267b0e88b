// SPDX-License-Identifier: Apache-2.0
// What the window tells of a job that could not be done: a firmware file refused before the
// camera is sent anything, a camera another program holds, a failure's cause.

#include <QFile>
#include <QLineEdit>

#include "tests/app/window_fixture.h"

TEST_F(WindowTest, DamagedHexIsRefusedBeforeAnyRequest) {
    auto camera = AddCamera();
    Open();
    QFile hex(workDir.filePath("fw.hex"));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(":0100000055AB\r\n:00000001FF\r\n");  // a wrong checksum
    hex.close();
    Widget<QLineEdit>("pEditFilePath")->setText(hex.fileName());
    camera->Model().ClearTraffic();

    Widget<QPushButton>("pButnLoadFW")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "将hex文件转成bin文件失败。\n文件路径是否正确？\n");
    EXPECT_TRUE(camera->Model().Traffic().empty());
    EXPECT_TRUE(Widget<QPushButton>("pButnLoadFW")->isEnabled());
    EXPECT_FALSE(QFile::exists(CfgPath("mcu.bin")));
}

TEST_F(WindowTest, ResetOfACameraAnotherProgramHoldsSendsNothing) {
    SimCameraConfig onNodeOne;
    onNodeOne.xuNode = 1;
    auto camera = AddCamera(onNodeOne);
    Open();
    camera->HoldElsewhere("dovrane-cli (pid 4242)");
    camera->Model().ClearTraffic();
    Widget<QPushButton>("pBtnResetDevice")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "设备初始化失败");
    EXPECT_TRUE(camera->Model().Traffic().empty());
    EXPECT_FALSE(camera->Claimed());
}

// The window's job runs through the session as the tools' do: a failure's box keeps its text and
// carries the cause as its detailed text, and the claim on the camera is let go by the job.
TEST_F(WindowTest, FailedJobShowsItsCauseAsTheDetailedText) {
    auto camera = AddCamera();
    Open();
    QStringList details;
    window->SetMessagePresenter(
        [this, &details](QMessageBox::Icon icon, const QString& text, const QString& detail) {
            boxes.push_back({icon, text});
            details << detail;
        });
    QFile firmware(workDir.filePath("fw.bin"));
    ASSERT_TRUE(firmware.open(QIODevice::WriteOnly));
    firmware.write(QByteArray(2048, '\x5a'));
    firmware.close();
    Widget<QLineEdit>("pEditFilePath")->setText(firmware.fileName());
    camera->Model().FailRequest(6, 3, kSimStall);

    Widget<QPushButton>("pButnLoadFW")->click();
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].text, "烧写失败");
    EXPECT_EQ(details.value(0).toStdString(),
              "write failed at packet 3 of 64 (selector 6): device stalled the request "
              "(0x8007001f)");
    EXPECT_FALSE(camera->Claimed());
}
