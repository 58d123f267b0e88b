// SPDX-License-Identifier: Apache-2.0
#include "prepare/version_label.h"

#include <QRegularExpression>

#include "image/fw_image.h"
#include "prepare/hex_path.h"

// Width 1 with base 16 gives lower-case digits without leading zeros, and the major field is the
// whole high byte: 0x0301 gives "V3.0.1".
QString FormatVersionLabel(uint16_t word) {
    const QChar fill(QLatin1Char('0'));
    return QStringLiteral("V%1.%2.%3")
        .arg(word >> 8, 1, 16, fill)
        .arg((word >> 4) & 0xF, 1, 16, fill)
        .arg(word & 0xF, 1, 16, fill);
}

std::optional<uint16_t> ParseVersionLabel(const QString& label) {
    static const QRegularExpression kLabel(
        QStringLiteral("^[Vv]([0-9A-Fa-f]{1,2})\\.([0-9A-Fa-f])\\.([0-9A-Fa-f])$"));
    const QRegularExpressionMatch match = kLabel.match(label);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The digit limits of two, one and one keep the result within 16 bits; "V3.0.1" gives 3<<8 |
    // 0<<4 | 1 = 0x0301.
    return static_cast<uint16_t>(match.captured(1).toUInt(nullptr, 16) << 8 |
                                 match.captured(2).toUInt(nullptr, 16) << 4 |
                                 match.captured(3).toUInt(nullptr, 16));
}

std::optional<uint16_t> FileVersionWord(const QString& path) {
    if (IsHexPath(path)) {
        return std::nullopt;
    }
    // HEX paths never get here; a negative result means no word, and any other result is narrowed
    // to 16 bits.
    const int version = ReadFwVersion(path.toLocal8Bit().constData());
    return version < 0 ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(version));
}
