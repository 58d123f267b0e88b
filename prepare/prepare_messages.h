// SPDX-License-Identifier: Apache-2.0
#pragma once

// What preparation tells the operator, each text spelled here once.

#include <QString>

inline QString EnterFirmwarePathText() {
    return QStringLiteral("请输入固件路径");
}

// The message for a firmware file that cannot be taken: its HEX conversion or its copy failed.
inline QString FirmwareFileFailedText(bool hex) {
    return hex ? QStringLiteral("将hex文件转成bin文件失败。\n文件路径是否正确？\n")
               : QStringLiteral("拷贝文件失败。\n文件路径是否正确？\n");
}

inline QString OpenConfigFileFailedText(const QString& path) {
    return QStringLiteral("打开配置文件失败\n%1").arg(path);
}
