// SPDX-License-Identifier: Apache-2.0
#pragma once

// Intel HEX (16-bit addressing only) to a flat binary image, and a plain file copy. Paths are
// byte strings in the local 8-bit encoding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/file_codes.h"
#include "image/file_io.h"

// What makes a HEX text unfit to flash, and the line it is on (0 for the file as a whole).
struct HexProblem {
    size_t line = 0;
    std::string what;
};

// The flat image of a HEX text: bytes 0 up to the highest address that received data, gaps
// 0xFF. Only a well-formed file is taken, since whatever is taken goes into a camera: every
// line a record (':', hexadecimal digits, a byte count that agrees with the line's length, a
// checksum that brings the record's sum to 0), nothing but line ends between records, data
// within 16-bit addresses (no extended address records 02 or 04), at least one data byte, and
// an end-of-file record with nothing but line ends after it. Otherwise false with the first
// problem; *image is then untouched.
bool ConvertHex(const uint8_t* text, size_t size, Bytes* image, HexProblem* problem);

// ConvertHex from a file to a file. Returns
//    0 on success;
//   -1 when the input cannot be read completely or is refused by ConvertHex, or when the output
//      cannot be written;
//   kFileTooLarge (-4) for an input of 2 GiB or more.
// LastFileError says why ("fw.hex line 12: wrong checksum"). The output is written only after
// the whole input was accepted and replaces any earlier file only when completely written.
int HexToBin(const char* hexPath, const char* binPath);

// Two digits, the high one first; a character that is no hexadecimal digit counts as its own
// character code: (high << 4 | low) truncated to 8 bits.
uint8_t HexPairToByte(char high, char low);
