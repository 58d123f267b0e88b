// SPDX-License-Identifier: Apache-2.0
#include "prepare/firmware_file.h"

#include <QCryptographicHash>

#include "image/file_error.h"
#include "image/file_io.h"
#include "image/fw_image.h"
#include "image/hex_to_bin.h"
#include "prepare/hex_path.h"
#include "prepare/prepare_messages.h"

namespace {

// QByteArray's pointer-and-size constructor copies the data, so the result does not depend on the
// Bytes buffer living on; the size is narrowed to int on the way.
QByteArray ToByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data.get()),
                      static_cast<int>(bytes.size));
}

// The HEX text converted and packed into firmware->image; false with the cause.
bool ConvertAndPack(const Bytes& text, const QString& path, FirmwareFile* firmware,
                    QString* cause) {
    Bytes flat;
    HexProblem problem;
    // A problem with a line number above 0 is reported as "path line N: what", any other as "path:
    // what", so the cause always names the file.
    if (!ConvertHex(text.data.get(), text.size, &flat, &problem)) {
        *cause = problem.line > 0
                     ? QStringLiteral("%1 line %2: %3")
                           .arg(path)
                           .arg(problem.line)
                           .arg(QString::fromStdString(problem.what))
                     : QStringLiteral("%1: %2").arg(path, QString::fromStdString(problem.what));
        return false;
    }
    Bytes packed;
    // Any failure to pack is reported as a shortage of memory, the only reason given for this
    // step.
    if (!PackImage(flat.data.get(), flat.size, &packed)) {
        *cause = QStringLiteral("%1: not enough memory to pack it").arg(path);
        return false;
    }
    firmware->image = ToByteArray(packed);
    return true;
}

}  // namespace

std::shared_ptr<const FirmwareFile> LoadFirmware(const QString& path, FirmwareRefusal* refusal) {
    if (path.isEmpty()) {
        *refusal = {EnterFirmwarePathText(), QStringLiteral("no firmware file named")};
        return nullptr;
    }
    auto firmware = std::make_shared<FirmwareFile>();
    firmware->path = path;
    firmware->hex = IsHexPath(path);
    // The warning is set before any step can fail, so a failed read, conversion or empty file all
    // show the same window message and differ only in the cause.
    refusal->warning = FirmwareFileFailedText(firmware->hex);
    Bytes bytes;
    if (ReadWholeFile(path.toLocal8Bit().constData(), &bytes) != ReadResult::kOk) {
        refusal->cause = QString::fromLocal8Bit(LastFileError().c_str());
        return nullptr;
    }
    // Size and digest are taken from the bytes as read, before any conversion, so recipe pins are
    // checked against the file on disk rather than against the packed image.
    firmware->size = static_cast<int64_t>(bytes.size);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(reinterpret_cast<const char*>(bytes.data.get()), static_cast<int>(bytes.size));
    firmware->sha256 = QString::fromLatin1(hash.result().toHex());
    // A HEX file skips the empty check and never gets a version word; whether empty HEX text is
    // accepted is up to ConvertHex.
    if (firmware->hex) {
        if (!ConvertAndPack(bytes, path, firmware.get(), &refusal->cause)) {
            return nullptr;
        }
        return firmware;
    }
    if (bytes.size == 0) {
        refusal->cause = QStringLiteral("%1: the file is empty").arg(path);
        return nullptr;
    }
    // Only a non-empty binary reaches here, and its image is the file's bytes unchanged.
    firmware->version = VersionWordOf(bytes.data.get(), bytes.size);
    firmware->image = ToByteArray(bytes);
    return firmware;
}
