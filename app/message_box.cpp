// SPDX-License-Identifier: Apache-2.0
#include "app/message_box.h"

// exec blocks until the operator answers. An empty detail adds no detailed text, so the box offers
// no details to expand.
void ShowMessageBox(QMessageBox::Icon icon, const QString& text, const QString& detail) {
    QMessageBox box(icon, QStringLiteral("提示"), text, QMessageBox::Yes);
    box.setDefaultButton(QMessageBox::Yes);
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
    }
    box.exec();
}
