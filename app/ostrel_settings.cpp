// SPDX-License-Identifier: Apache-2.0
#include <QSettings>

#include "app/ostrel.h"

namespace {

// Any nonzero integer means checked, so a stored "1" or "2" restores a checked box. Empty or
// non-numeric text means unchecked.
Qt::CheckState CheckStateFromText(const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok && number != 0 ? Qt::Checked : Qt::Unchecked;
}

// Stores Qt's own state numbers: 0 for unchecked, 1 for partially checked, 2 for checked.
QString TextFromCheckState(int state) {
    if (state == Qt::Checked) {
        return QStringLiteral("2");
    }
    return state == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("1");
}

}  // namespace

void Ostrel::WriteCfgValue(const QString& key, const QString& value) {
    // Each call opens the INI file anew, so every write is its own QSettings instance, saved when
    // that instance goes out of scope.
    QSettings settings(cfgDirPath + QStringLiteral("/Cfg.ini"), QSettings::IniFormat);
    settings.setValue(key, value);
}

void Ostrel::ReadCfgValue(const QString& key, QString& value) {
    const QSettings settings(cfgDirPath + QStringLiteral("/Cfg.ini"), QSettings::IniFormat);
    // A missing key reads as an empty string.
    value = settings.value(key, QVariant()).toString();
}

// Restoring a box to checked fires its stateChanged slot, which writes the value back normalised
// to "2".
void Ostrel::RestoreSettings() {
    QString value;
    ReadCfgValue(QStringLiteral("/Firmware/Path"), value);
    ui.pEditFilePath->setText(value);
    ReadCfgValue(QStringLiteral("/DownloadSet/Verify"), value);
    ui.checkBoxVerify->setCheckState(CheckStateFromText(value));
    ReadCfgValue(QStringLiteral("/DownloadSet/ResetDevice"), value);
    ui.checkBoxResetDevice->setCheckState(CheckStateFromText(value));
}

void Ostrel::on_checkBoxVerify_stateChanged(int state) {
    WriteCfgValue(QStringLiteral("/DownloadSet/Verify"), TextFromCheckState(state));
}

void Ostrel::on_checkBoxResetDevice_stateChanged(int state) {
    WriteCfgValue(QStringLiteral("/DownloadSet/ResetDevice"), TextFromCheckState(state));
}
