// SPDX-License-Identifier: Apache-2.0
#pragma once

// A line's recipe: for each camera kind (USB VID:PID) its firmware, pinned by SHA-256 and
// version, with the options to flash it with, and the line's version policy. Everything is
// checked before the first request of a run: the recipe itself (an unknown field is an error,
// so a misspelt pin cannot switch itself off), each file read once against its pin, and, when
// a public key is required, the recipe's signature.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prepare/firmware_file.h"

struct RecipeEntry {
    int index = 0;
    std::string vidPid;  // "1d6b:0102"
    QString file;        // as the recipe names it, relative to the recipe's folder
    QString sha256;
    std::optional<int64_t> size;
    std::optional<uint16_t> version;  // the entry's own, else the one the file carries
    QString address = QStringLiteral("0");
    bool verify = false;
    bool reset = false;
    std::shared_ptr<const FirmwareFile> firmware;  // read once and checked against the pins
};

struct Recipe {
    QString name;
    QByteArray bytes;  // as read: what a signature covers
    QString sha256;    // of those bytes
    std::vector<RecipeEntry> entries;
    bool flashSameVersion = false;  // policy.sameVersion "flash"; "skip" by default
    bool flashNewerCamera = false;  // policy.newerCamera "flash"; "refuse" by default

    // The entry for a camera of this USB id, or null.
    const RecipeEntry* EntryFor(const std::string& vidPid) const;
};

// Why a recipe cannot be followed.
struct RecipeError {
    enum class Kind {
        kUnsound,    // the recipe itself: not readable, not JSON, a field wrong or unknown
        kFirmware,   // a file missing, unsound, or not what its pins say
        kSignature,  // a signature was required and is missing, wrong, or another key's
    };
    Kind kind = Kind::kUnsound;
    QString what;
};

// Reads and checks the recipe at path and every entry's file; with a public key, checks the
// recipe's signature (path + ".sig") first. Nothing, with *error, when it cannot be followed.
std::optional<Recipe> LoadRecipe(const QString& path, const QString& publicKeyPath,
                                 RecipeError* error);

// What the line's policy says of a camera that shows `shown` (nothing when unreadable).
struct VersionVerdict {
    enum class Kind { kFlash, kSkip, kRefuse };
    Kind kind = Kind::kFlash;
    QString why;  // for a skip or a refusal
};
VersionVerdict JudgeVersion(const Recipe& recipe, const RecipeEntry& entry,
                            std::optional<uint16_t> shown);

// "no firmware for VID_1D6B&PID_0105 in recipe line 3, December".
QString NoEntryText(const Recipe& recipe, const std::string& vidPid);
