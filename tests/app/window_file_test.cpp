// SPDX-License-Identifier: Apache-2.0
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "tests/app/window_fixture.h"

namespace {

// Helpers that write firmware files into the scratch directory and run the window's file choice as
// the button would.
class FileTest : public WindowTest {
  protected:
    // Writes `size` zero bytes and puts last0 and last1 in the final two bytes. A file under two
    // bytes stays all zero. The cases below pass their high and low version bytes here.
    QString MakeFile(const QString& name, int size, uint8_t last0 = 0, uint8_t last1 = 0) {
        QByteArray bytes(size, '\0');
        if (size >= 2) {
            bytes[size - 2] = static_cast<char>(last0);
            bytes[size - 1] = static_cast<char>(last1);
        }
        QFile file(workDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Installs a chooser that checks the parent and filter it is called with, records where it
    // starts, and returns `path`. A null path plays the part of a cancelled dialog. The slot is
    // invoked by name, so no real dialog opens.
    void Choose(const QString& path) {
        window->SetFileChooser(
            [this, path](QWidget* parent, const QString& startAt, const QString& filter) {
                EXPECT_EQ(parent, window.get());
                EXPECT_EQ(filter, "*.hex *.bin ;; *.*");
                startLocations << startAt;
                return path;
            });
        QMetaObject::invokeMethod(window.get(), "on_pButnFileC51_clicked");
    }

    // The start location of each dialog, in the order the dialogs opened.
    QStringList startLocations;
};

}  // namespace

struct FileCase {
    const char* name;
    const char* fileName;
    int size;
    uint8_t high;
    uint8_t low;
    const char* sizeLabel;
    const char* versionLabel;
};

class ChooseFirmware : public FileTest, public ::testing::WithParamInterface<FileCase> {};

// The version label is expected only for a .bin of at least 81926 bytes. For 0x1A, 0x5F it reads
// "V1a.5.f": the high byte is printed in hex, then each nibble of the low byte. A .hex file of the
// same size gets no version.
TEST_P(ChooseFirmware, ShowsSizeAndVersionAndRemembersThePath) {
    const FileCase& c = GetParam();
    Open();
    const QString path = MakeFile(c.fileName, c.size, c.high, c.low);
    Choose(path);
    EXPECT_EQ(Widget<QLineEdit>("pEditFilePath")->text(), path);
    EXPECT_EQ(Widget<QLabel>("pC51SZ")->text(), c.sizeLabel);
    EXPECT_EQ(Widget<QLabel>("label_FW_Ver")->text(), c.versionLabel);
    QSettings settings(CfgPath("Cfg.ini"), QSettings::IniFormat);
    EXPECT_EQ(settings.value("/Firmware/Path").toString(), path);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChooseFirmware,
    ::testing::Values(
        FileCase{"CarriesVersion", "app.bin", 81926, 0x1A, 0x5F, "81926 B", "V1a.5.f"},
        FileCase{"TooShortForAVersion", "app.bin", 81925, 0x01, 0x23, "81925 B", ""},
        FileCase{"HexIsNotOpenedForAVersion", "APP.HEX", 81926, 0x01, 0x23, "81926 B", ""},
        FileCase{"ChineseName", "固件.bin", 81926, 0x01, 0x23, "81926 B", "V1.2.3"}),
    [](const auto& p) { return std::string(p.param.name); });

// A cancel leaves the field and size label as they were and creates no Cfg.ini. The third dialog
// starts at the file chosen before it, even though a cancel came between.
TEST_F(FileTest, CancelChangesNothingAndTheNextDialogStartsAtTheLastChoice) {
    Open();
    Choose(QString());
    EXPECT_TRUE(Widget<QLineEdit>("pEditFilePath")->text().isEmpty());
    EXPECT_EQ(Widget<QLabel>("pC51SZ")->text(), "0");
    EXPECT_FALSE(QFile::exists(CfgPath("Cfg.ini")));

    const QString path = MakeFile("a.bin", 10);
    Choose(path);
    Choose(QString());
    EXPECT_EQ(Widget<QLineEdit>("pEditFilePath")->text(), path);
    EXPECT_EQ(startLocations, (QStringList{QString(), QString(), path}));
}

TEST_F(FileTest, ChosenPathIsRestoredAtTheNextStart) {
    Open();
    const QString path = MakeFile("b.bin", 2048);
    Choose(path);
    window.reset();
    Open();
    EXPECT_EQ(Widget<QLineEdit>("pEditFilePath")->text(), path);
    // At start-up the size label has no space before the B, unlike the chooser's "81926 B".
    EXPECT_EQ(Widget<QLabel>("pC51SZ")->text(), "2048B");
}
