// SPDX-License-Identifier: Apache-2.0
#pragma once

// Turns the operator's choices into the segments of a download job, through the working files
// boot_sw.hex, boot_sw.bin and mcu.bin of the configuration directory.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "job/data_info.h"
#include "prepare/firmware_file.h"

struct PrepareInputs {
    QString cfgDirPath;  // the configuration directory, without a trailing separator
    // The chosen firmware as read (LoadFirmware); needed when the firmware segment is wanted.
    std::shared_ptr<const FirmwareFile> firmware;
    QString addressText;   // the firmware load address, hexadecimal
    bool firmwareChecked;  // whether the firmware segment is wanted
};

// Shows one warning and returns once the operator has seen it.
using ShowWarning = std::function<void(const QString& text)>;

// An address as the command line takes it: one to eight hexadecimal digits, optionally after
// 0x; nothing for any other text.
std::optional<uint32_t> ParseAddress(const QString& text);

// The lock file of the configuration directory's working files: a job holds it from its first
// write of a working file until it has read back what it wrote, so no job ever reads a working
// file that another one, in any process, wrote.
inline constexpr char kWorkingFilesLock[] = "working-files.lock";

// Returns
//   0       the job is ready; job.count says how many segments were prepared (0, 1 or 2);
//   1       the boot step failed; a warning was shown; the job is unchanged;
//   kEFail  the firmware step failed; a warning was shown; every segment buffer was released and
//           job.count is 0.
// boot asks for the boot segment (kind 1, address 0) before the firmware segment (kind 2).
// Segment buffers are rounded up to the low 16 bits of job.unit, where 0 stands for 1024. The
// firmware's load address is ParseAddress of the text, else QString::toInt of it in base 16
// (0 when that fails too); a segment that would run past 0xFFFFFFFF is refused. On failure
// *cause, when given, names the file or value and the reason.
int PrepareFwImage(const PrepareInputs& in, bool boot, data_info& job, const ShowWarning& warn,
                   QString* cause = nullptr);
