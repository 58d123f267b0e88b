// SPDX-License-Identifier: Apache-2.0
#include "prepare/hex_path.h"

#include <QRegExp>

bool IsHexPath(const QString& path) {
    QRegExp hexName(QStringLiteral(".*.HEX"), Qt::CaseSensitive, QRegExp::RegExp);
    // Upper-casing first lets the case-sensitive pattern match hex in any case.
    return hexName.exactMatch(path.toUpper());
}
