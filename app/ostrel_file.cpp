// SPDX-License-Identifier: Apache-2.0
#include <QDir>
#include <QFileInfo>

#include "app/ostrel.h"
#include "prepare/version_label.h"

void Ostrel::on_pButnFileC51_clicked() {
    const QString current = ui.pEditFilePath->text();
    // A cancelled dialog returns an empty path and leaves the field, the stored setting and the
    // labels as they were.
    const QString chosen = chooseFile_(this, current, QStringLiteral("*.hex *.bin ;; *.*"));
    if (chosen.isEmpty()) {
        return;
    }
    const QString path = QDir::toNativeSeparators(chosen);
    ui.pEditFilePath->setText(path);
    WriteCfgValue(QStringLiteral("/Firmware/Path"), path);
    // The size label shows bytes, e.g. "2048 B". A file that cannot be read makes QFileInfo report
    // 0.
    ui.pC51SZ->setText(QString::asprintf("%lld B", QFileInfo(path).size()));
    const std::optional<uint16_t> version = FileVersionWord(path);
    // A file without a readable version word clears the firmware version label.
    ui.label_FW_Ver->setText(version ? FormatVersionLabel(*version) : QString());
}

FlashOrder Ostrel::LoadOrder() const {
    FlashOrder order;
    order.firmwarePath = ui.pEditFilePath->text();
    // The firmware pointer starts null; on_pButnLoadFW_clicked fills it after loading.
    order.inputs = {cfgDirPath, nullptr, ui.mEditAddrOffset->text(),
                    ui.CheckMainProg->checkState() == Qt::Checked};
    order.verify = ui.checkBoxVerify->isChecked();
    order.reset = ui.checkBoxResetDevice->isChecked();
    return order;
}
