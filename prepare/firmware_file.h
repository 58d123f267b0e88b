// SPDX-License-Identifier: Apache-2.0
#pragma once

// The firmware a job sends, read once before any request: the size and digest that records
// name are those of exactly the bytes converted, and the image is what the firmware segment
// receives, whatever happens to the file afterwards.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct FirmwareFile {
    QString path;  // as it was named
    bool hex = false;
    int64_t size = 0;                 // of the bytes read
    QString sha256;                   // of the bytes read, lower-case hexadecimal
    std::optional<uint16_t> version;  // the version word a binary carries
    QByteArray image;                 // a HEX file converted and packed; a binary as it is
};

// Why a firmware file cannot be flashed: the window's message for the step that failed, and
// the cause the tools show, naming the file and the reason ("fw.hex line 12: wrong checksum").
struct FirmwareRefusal {
    QString warning;
    QString cause;
};

// Reads the file at path once and makes its image: a path that passes the HEX test is
// converted (only a well-formed file is taken) and packed; anything else is taken as it is,
// when not empty. Nothing on refusal, with *refusal saying why.
std::shared_ptr<const FirmwareFile> LoadFirmware(const QString& path, FirmwareRefusal* refusal);
