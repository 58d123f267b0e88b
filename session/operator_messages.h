// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the window and the tools tell the operator of a camera and a job, each text spelled here
// once.

#include <QString>

#include <cstdint>

inline QString ChooseADeviceText() {
    return QStringLiteral("请选择一个设备");
}

inline QString DeviceInitFailedText() {
    return QStringLiteral("设备初始化失败");
}

inline QString FlashSucceededText(uint32_t elapsedMs) {
    return QStringLiteral("烧写成功 时间:%1ms").arg(elapsedMs);
}

inline QString FlashFailedText() {
    return QStringLiteral("烧写失败");
}
