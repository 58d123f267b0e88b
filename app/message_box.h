// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Every message of the window: a modal box without parent, titled "提示", one Yes button that
// is also the default; a failure's box carries its cause as the detailed text. Tests replace
// the presenter to capture boxes without a person clicking.
using MessagePresenter = std::function<void(QMessageBox::Icon icon, const QString& text)>;
using DetailedPresenter =
    std::function<void(QMessageBox::Icon icon, const QString& text, const QString& detail)>;

void ShowMessageBox(QMessageBox::Icon icon, const QString& text, const QString& detail);
