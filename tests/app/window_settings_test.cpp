// SPDX-License-Identifier: Apache-2.0
#include <QCheckBox>
#include <QFile>
#include <QSettings>

#include "tests/app/window_fixture.h"

namespace {

// A stored option text, whether it should check the box, and the text expected in the file
// afterwards.
struct RestoreCase {
    const char* name;
    const char* stored;
    bool checked;
    const char* afterRestore;  // the text in the file once the window is up
};

class RestoreOption : public WindowTest, public ::testing::WithParamInterface<RestoreCase> {};

}  // namespace

// Any non-zero number checks the box and is written back as "2", the value of Qt::Checked. "0",
// "yes" and "" leave the box unchecked and the file untouched.
TEST_P(RestoreOption, ReadsBothOptionsAndRewritesOnlyWhatTheRestoreChecks) {
    const RestoreCase& c = GetParam();
    {
        // The scope flushes the values to disk before the window reads them.
        QSettings settings(CfgPath("Cfg.ini"), QSettings::IniFormat);
        settings.setValue("/DownloadSet/Verify", c.stored);
        settings.setValue("/DownloadSet/ResetDevice", c.stored);
    }
    Open();
    EXPECT_EQ(Widget<QCheckBox>("checkBoxVerify")->isChecked(), c.checked);
    EXPECT_EQ(Widget<QCheckBox>("checkBoxResetDevice")->isChecked(), c.checked);
    // A fresh QSettings, so the file is read as the window left it.
    QSettings settings(CfgPath("Cfg.ini"), QSettings::IniFormat);
    EXPECT_EQ(settings.value("/DownloadSet/Verify").toString(), c.afterRestore);
    EXPECT_EQ(settings.value("/DownloadSet/ResetDevice").toString(), c.afterRestore);
}

INSTANTIATE_TEST_SUITE_P(Stored, RestoreOption,
                         ::testing::Values(RestoreCase{"One", "1", true, "2"},
                                           RestoreCase{"Seven", "7", true, "2"},
                                           RestoreCase{"Zero", "0", false, "0"},
                                           RestoreCase{"NotANumber", "yes", false, "yes"},
                                           RestoreCase{"Empty", "", false, ""}),
                         [](const auto& p) { return std::string(p.param.name); });

// Opening alone writes nothing. Each click writes only its own option: "2" when checked and "0"
// when unchecked, the values of Qt::Checked and Qt::Unchecked.
TEST_F(WindowTest, NoSettingsFileIsCreatedUntilAnOptionChanges) {
    Open();
    EXPECT_FALSE(QFile::exists(CfgPath("Cfg.ini")));
    EXPECT_TRUE(Widget<QLineEdit>("pEditFilePath")->text().isEmpty());
    EXPECT_FALSE(Widget<QCheckBox>("checkBoxVerify")->isChecked());

    Widget<QCheckBox>("checkBoxVerify")->click();
    {
        QSettings settings(CfgPath("Cfg.ini"), QSettings::IniFormat);
        EXPECT_EQ(settings.value("/DownloadSet/Verify").toString(), "2");
        EXPECT_FALSE(settings.contains("/DownloadSet/ResetDevice"));
    }
    Widget<QCheckBox>("checkBoxVerify")->click();
    Widget<QCheckBox>("checkBoxResetDevice")->click();
    QSettings settings(CfgPath("Cfg.ini"), QSettings::IniFormat);
    EXPECT_EQ(settings.value("/DownloadSet/Verify").toString(), "0");
    EXPECT_EQ(settings.value("/DownloadSet/ResetDevice").toString(), "2");
}
