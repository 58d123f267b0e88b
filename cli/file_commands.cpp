// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <functional>

#include "cli/commands.h"
#include "image/file_error.h"
#include "image/fw_image.h"
#include "image/hex_to_bin.h"
#include "prepare/version_label.h"

namespace {

// Runs one file routine on IN and OUT and turns its code into a message and an exit status.
int RunFileRoutine(const CliOptions& options,
                   const std::function<int(const char*, const char*)>& routine) {
    // Precondition: arguments holds at least IN and OUT, since both are indexed directly. The
    // paths are converted to the local 8-bit encoding for the C routine.
    const QByteArray in = options.arguments[0].toLocal8Bit();
    const QByteArray out = options.arguments[1].toLocal8Bit();
    const int code = routine(in.constData(), out.constData());
    // Any nonzero code from the routine is reported as the command name followed by
    // LastFileError's text, and it always gives status 1.
    if (code == 0) {
        return kExitOk;
    }
    std::fprintf(stderr, "%s: %s\n", options.command.toLocal8Bit().constData(),
                 LastFileError().c_str());
    return kExitFailure;
}

}  // namespace

int RunVersion(const CliOptions& options) {
    const int version = ReadFwVersion(options.arguments[0].toLocal8Bit().constData());
    // A negative value means the read failed. Any other value is narrowed to 16 bits only for
    // formatting the label.
    if (version < 0) {
        std::fprintf(stderr, "version: %s\n", LastFileError().c_str());
        return kExitFailure;
    }
    std::printf("%s\n",
                FormatVersionLabel(static_cast<uint16_t>(version)).toLocal8Bit().constData());
    return kExitOk;
}

int RunHexToBin(const CliOptions& options) {
    return RunFileRoutine(options, HexToBin);
}

int RunPack(const CliOptions& options) {
    return RunFileRoutine(options, PackFwImage);
}
