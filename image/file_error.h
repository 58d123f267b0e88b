// SPDX-License-Identifier: Apache-2.0
#pragma once

// Why the latest firmware file routine on this thread failed, in the words the command line
// shows: "CfgFile/boot_sw.hex: No such file or directory", "fw.hex line 12: wrong checksum".
// The routines keep their result codes; this names the path and the reason behind a code, as
// errno names the reason behind -1.

#include <cstddef>
#include <string>

const std::string& LastFileError();

// For the routines: "<path>: <reason>", or "<path> line <line>: <reason>" for a line from 1.
void SetFileError(const char* path, const std::string& reason, size_t line = 0);
// "<path>: <the system's reason for the call that just failed>".
void SetSystemFileError(const char* path);
