// SPDX-License-Identifier: Apache-2.0
#include "prepare/prepare_fw_image.h"

#include <QByteArray>
#include <QRegularExpression>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "device/status.h"
#include "image/file_error.h"
#include "image/file_io.h"
#include "image/file_lock.h"
#include "image/hex_to_bin.h"
#include "prepare/prepare_messages.h"

namespace {

constexpr uint32_t kDefaultUnit = 1024;
// A job holds the lock for the milliseconds its working files take; one that waits this long
// waits for a job that hangs.
constexpr std::chrono::seconds kLockWait{60};

// A unit whose low 16 bits are 0 cannot round anything, so it falls back like an unset one.
uint32_t RoundingUnit(uint32_t unitField) {
    const uint32_t unit = unitField & 0xFFFF;
    return unit == 0 ? kDefaultUnit : unit;
}

QByteArray Local(const QString& path) {
    return path.toLocal8Bit();
}

// A step's failure: the warning the window shows and the cause the tools show.
class Refusal {
  public:
    Refusal(const ShowWarning& warn, QString* cause) : warn_(warn), cause_(cause) {}

    bool operator()(const QString& warning, const QString& cause) const {
        if (cause_ != nullptr) {
            *cause_ = cause;
        }
        if (warn_) {
            warn_(warning);
        }
        return false;
    }
    // The cause is the file helpers' own.
    bool operator()(const QString& warning) const {
        return (*this)(warning, QString::fromLocal8Bit(LastFileError().c_str()));
    }

  private:
    const ShowWarning& warn_;
    QString* cause_;
};

// Reads a produced file into a new zero-padded buffer of a whole number of units and fills
// *segment; false after a warning, openFailedText naming the file.
bool LoadSegment(const QString& path, const QString& openFailedText, uint32_t unit, uint8_t kind,
                 int32_t address, FwSegment* segment, const Refusal& refuse) {
    Bytes bytes;
    switch (ReadWholeFile(Local(path).constData(), &bytes, unit)) {
        case ReadResult::kOk:
            break;
        case ReadResult::kOpenFailed:
        case ReadResult::kReadFailed:
            return refuse(openFailedText.arg(path));
        case ReadResult::kTooLarge:
        case ReadResult::kNoMemory:
            return refuse(QStringLiteral("申请内存失败"));
    }
    const auto length = static_cast<int32_t>(bytes.size);
    *segment = FwSegment{bytes.data.release(), length, kind, address, unit};
    return true;
}

// The boot segment into *segment; false after a warning.
bool PrepareBoot(const QString& cfgDirPath, uint32_t unit, FwSegment* segment,
                 const Refusal& refuse) {
    const QString hexPath = cfgDirPath + QStringLiteral("/boot_sw.hex");
    const QString binPath = cfgDirPath + QStringLiteral("/boot_sw.bin");
    if (HexToBin(Local(hexPath).constData(), Local(binPath).constData()) < 0) {
        return refuse(QStringLiteral("将hex文件转成bin文件失败\n%1\n%2").arg(hexPath, binPath));
    }
    return LoadSegment(binPath, OpenConfigFileFailedText(QStringLiteral("%1")), unit, kSegmentBoot,
                       0, segment, refuse);
}

// The window's rule for what does not parse as an address: QString::toInt in base 16, 0 when
// that fails too, a negative number as its 32-bit pattern.
uint32_t LoadAddress(const QString& text) {
    const std::optional<uint32_t> address = ParseAddress(text);
    return address ? *address : static_cast<uint32_t>(text.toInt(nullptr, 16));
}

// The firmware segment into *segment through mcu.bin; false after a warning.
bool PrepareFirmware(const PrepareInputs& in, uint32_t unit, FwSegment* segment,
                     const Refusal& refuse) {
    const FirmwareFile& firmware = *in.firmware;
    const auto length = static_cast<uint64_t>(firmware.image.size());
    const uint64_t rounded = (length + unit - 1) / unit * unit;
    const uint32_t address = LoadAddress(in.addressText);
    if (address + rounded > uint64_t{1} << 32) {
        return refuse(QStringLiteral("固件地址超出范围"),
                      QStringLiteral("address 0x%1: the %2-byte firmware would run past 0xFFFFFFFF")
                          .arg(address, 8, 16, QLatin1Char('0'))
                          .arg(rounded));
    }
    const QString target = in.cfgDirPath + QStringLiteral("/mcu.bin");
    const auto* image = reinterpret_cast<const uint8_t*>(firmware.image.constData());
    if (ReplaceFile(Local(target).constData(), image, length) != WriteResult::kOk) {
        return refuse(FirmwareFileFailedText(firmware.hex));
    }
    const QString openFailed = QStringLiteral("打开固件文件失败\n%1");
    if (!LoadSegment(target, openFailed, unit, kSegmentFirmware, static_cast<int32_t>(address),
                     segment, refuse)) {
        return false;
    }
    // Under the lock only a program that ignores it could have changed the file since.
    if (static_cast<uint64_t>(segment->length) != rounded ||
        std::memcmp(segment->buffer, image, length) != 0) {
        delete[] segment->buffer;
        segment->buffer = nullptr;
        return refuse(openFailed.arg(target),
                      target + QStringLiteral(": changed by another program while it was read"));
    }
    return true;
}

}  // namespace

std::optional<uint32_t> ParseAddress(const QString& text) {
    static const QRegularExpression kAddress(QStringLiteral("^(0[xX])?([0-9A-Fa-f]{1,8})$"));
    const QRegularExpressionMatch match = kAddress.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(2).toUInt(nullptr, 16);
}

int PrepareFwImage(const PrepareInputs& in, bool boot, data_info& job, const ShowWarning& warn,
                   QString* cause) {
    const Refusal refuse(warn, cause);
    const uint32_t unit = RoundingUnit(job.unit);
    // A folder where the lock file cannot be made takes no working file either: the first step
    // that writes one fails then, with its own message.
    FileLock lock;
    if (lock.Acquire(Local(in.cfgDirPath + QLatin1Char('/') + kWorkingFilesLock).constData(),
                     kLockWait) == FileLock::Result::kTimedOut) {
        const QString busy = QStringLiteral("%1\n%2").arg(in.cfgDirPath, kWorkingFilesLock);
        refuse(OpenConfigFileFailedText(busy));
        return boot ? 1 : kEFail;
    }
    int32_t prepared = 0;
    if (boot) {
        if (!PrepareBoot(in.cfgDirPath, unit, &job.segments[0], refuse)) {
            return 1;
        }
        prepared = 1;
    }
    if (!in.firmwareChecked) {
        if (warn) {
            warn(QStringLiteral("固件复选框未选中"));
        }
        job.count = prepared;
        return 0;
    }
    const bool ready =
        in.firmware ? PrepareFirmware(in, unit, &job.segments[prepared], refuse)
                    : refuse(EnterFirmwarePathText(), QStringLiteral("no firmware file named"));
    if (ready) {
        ++prepared;
    }
    job.count = prepared;
    if (!ready) {
        FreeFwBuffers(&job);
        return kEFail;
    }
    return 0;
}
