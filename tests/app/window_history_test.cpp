// SPDX-License-Identifier: Apache-2.0
// The window records its jobs in the station history, as the tools do, and shows nothing new.

#include <QFile>
#include <QLineEdit>

#include "history/station_history.h"
#include "tests/app/window_fixture.h"

// Two jobs on one camera: a success, then a failure on selector 6 at packet 3. The cause names 64
// packets for the 2048-byte file. The query returns the newest job first, so index 0 is the
// failure.
TEST_F(WindowTest, EveryJobOfTheWindowIsInTheStationHistory) {
    auto camera = AddCamera();
    Open();
    QFile firmware(workDir.filePath("fw.bin"));
    ASSERT_TRUE(firmware.open(QIODevice::WriteOnly));
    firmware.write(QByteArray(2048, '\x5a'));
    firmware.close();
    Widget<QLineEdit>("pEditFilePath")->setText(firmware.fileName());
    auto* load = Widget<QPushButton>("pButnLoadFW");
    load->click();
    ASSERT_TRUE(WaitUntilIdle());
    camera->Model().FailRequest(6, 3, kSimStall);
    load->click();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(boxes.size(), 2u);

    StationHistory history;
    QString error;
    // Opens the same default store the window wrote its jobs to.
    ASSERT_TRUE(history.Open(StationHistory::DefaultPath(), &error)) << error.toStdString();
    HistoryQuery query;
    query.limit = 2;
    const std::optional<QList<QJsonObject>> jobs = history.Jobs(query, &error);
    ASSERT_TRUE(jobs) << error.toStdString();
    ASSERT_EQ(jobs->size(), 2);
    EXPECT_EQ((*jobs)[0]["outcome"].toString(), "failure");
    EXPECT_TRUE((*jobs)[0]["cause"].toString().startsWith("write failed at packet 3 of 64"));
    EXPECT_EQ((*jobs)[1]["outcome"].toString(), "success");
    EXPECT_EQ((*jobs)[1]["firmwareSize"].toInt(), 2048);
    EXPECT_EQ((*jobs)[1]["firmwarePath"].toString(), firmware.fileName());
    // The label begins with the camera's friendly name given to AddCamera.
    EXPECT_TRUE((*jobs)[1]["label"].toString().startsWith("Sim Camera"));
}
