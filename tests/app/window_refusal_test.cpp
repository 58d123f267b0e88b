// What the window refuses before it sends a camera anything: a firmware file that cannot be
// flashed, and a camera another program holds, for the reset as for the load.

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
