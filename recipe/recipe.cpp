// SPDX-License-Identifier: Apache-2.0
#include "recipe/recipe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include "prepare/prepare_fw_image.h"
#include "prepare/version_label.h"
#include "recipe/recipe_signature.h"

namespace {

constexpr int kRecipeFormat = 1;

// The reading of one recipe: each check that fails sets the error and returns false.
class Reader {
  public:
    Reader(const QString& path, RecipeError* error) : path_(path), error_(error) {}

    // Every message starts with the recipe's path, and the kind defaults to kUnsound; it always
    // returns false, so a check can end with return Fail(...).
    bool Fail(const QString& what, RecipeError::Kind kind = RecipeError::Kind::kUnsound) {
        *error_ = {kind, QStringLiteral("%1: %2").arg(path_, what)};
        return false;
    }

    // Only the fields named; a field of another name is an error, not ignored.
    bool OnlyFields(const QJsonObject& object, const QString& where, const QStringList& names) {
        // QJsonObject keys come sorted, so when several fields are unknown, the alphabetically
        // first one is named.
        for (const QString& key : object.keys()) {
            if (!names.contains(key)) {
                return Fail(QStringLiteral("%1unknown field \"%2\"").arg(where, key));
            }
        }
        return true;
    }

    // A text field that matches `form`.
    bool Text(const QJsonObject& object, const QString& where, const QString& key,
              const QString& form, const QString& expected, QString* value, bool required) {
        // An absent optional field leaves *value untouched, so defaults such as address "0"
        // survive; a JSON null counts as present and fails.
        const QJsonValue field = object.value(key);
        if (field.isUndefined() && !required) {
            return true;
        }
        // The form is searched, not anchored, unless it anchors itself: "." only asks for a
        // non-empty string, while the vid, pid and sha256 forms pin the whole text.
        if (!field.isString() || !QRegularExpression(form).match(field.toString()).hasMatch()) {
            return Fail(QStringLiteral("%1\"%2\" must be %3").arg(where, key, expected));
        }
        *value = field.toString();
        return true;
    }

    // Only JSON true or false is taken; 0, 1 or "true" fail, and an absent flag keeps its default.
    bool Flag(const QJsonObject& object, const QString& where, const QString& key, bool* value) {
        const QJsonValue field = object.value(key);
        if (field.isUndefined()) {
            return true;
        }
        if (!field.isBool()) {
            return Fail(QStringLiteral("%1\"%2\" must be true or false").arg(where, key));
        }
        *value = field.toBool();
        return true;
    }

    bool Choice(const QJsonObject& object, const QString& key, const QString& yes,
                const QString& no, bool* chosen) {
        const QJsonValue field = object.value(key);
        if (field.isUndefined()) {
            return true;
        }
        // A non-string value never equals either text and fails; the message lists the default
        // first, e.g. policy.sameVersion must be "skip" or "flash".
        if (field != yes && field != no) {
            return Fail(QStringLiteral("policy.%1 must be \"%2\" or \"%3\"").arg(key, no, yes));
        }
        *chosen = field == yes;
        return true;
    }

  private:
    // A reference: the Reader must not outlive the path it was made with, which LoadRecipe's
    // parameter does.
    const QString& path_;
    RecipeError* error_;
};

// Line and column, from 1, of a byte offset.
QString Position(const QByteArray& bytes, int offset) {
    // Columns count bytes: for "{\n  x" at offset 4, before is "{\n  ", so the line is 2 and the
    // column is 4 - 2 + 1 = 3.
    const QByteArray before = bytes.left(offset);
    const int line = before.count('\n') + 1;
    const int column = offset - (before.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// Checks one entry's shape and texts without touching its file; where prefixes each message so the
// entry can be found, e.g. "firmware[2]: ".
bool ReadEntry(Reader& reader, const QJsonValue& value, int index, RecipeEntry* entry) {
    const QString where = QStringLiteral("firmware[%1]: ").arg(index);
    if (!value.isObject()) {
        return reader.Fail(where + QStringLiteral("not an object"));
    }
    const QJsonObject object = value.toObject();
    if (!reader.OnlyFields(
            object, where,
            {"match", "file", "sha256", "size", "version", "address", "verify", "reset"})) {
        return false;
    }
    const QJsonValue match = object.value("match");
    if (!match.isObject()) {
        return reader.Fail(where + QStringLiteral("\"match\" must be an object with vid and pid"));
    }
    const QString matchWhere = QStringLiteral("firmware[%1].match: ").arg(index);
    QString vid;
    QString pid;
    QString version;
    const QJsonValue size = object.value("size");
    // Evaluation stops at the first failing check, which alone is reported; match's own unknown
    // fields are rejected before its vid and pid are read.
    if (!reader.OnlyFields(match.toObject(), matchWhere, {"vid", "pid"}) ||
        !reader.Text(match.toObject(), matchWhere, "vid", QStringLiteral("^[0-9A-Fa-f]{4}$"),
                     "four hexadecimal digits", &vid, true) ||
        !reader.Text(match.toObject(), matchWhere, "pid", QStringLiteral("^[0-9A-Fa-f]{4}$"),
                     "four hexadecimal digits", &pid, true) ||
        !reader.Text(object, where, "file", QStringLiteral("."), "a file name", &entry->file,
                     true) ||
        !reader.Text(object, where, "sha256", QStringLiteral("^[0-9A-Fa-f]{64}$"),
                     "64 hexadecimal digits", &entry->sha256, true) ||
        !reader.Text(object, where, "version", QStringLiteral("."), "a version such as V3.0.1",
                     &version, false) ||
        !reader.Text(object, where, "address", QStringLiteral("."), "an address such as 8000",
                     &entry->address, false) ||
        !reader.Flag(object, where, "verify", &entry->verify) ||
        !reader.Flag(object, where, "reset", &entry->reset)) {
        return false;
    }
    // The parsed word is stored in entry->version as part of the test; version is empty only when
    // the field is absent, leaving ReadFirmware to take the file's word.
    if (!version.isEmpty() && !(entry->version = ParseVersionLabel(version))) {
        return reader.Fail(where + QStringLiteral("\"version\" must be a version such as V3.0.1"));
    }
    // An absent address keeps the default "0", which parses; a present one must pass the same rule
    // as the command line, not the window's looser fallback.
    if (!ParseAddress(entry->address)) {
        return reader.Fail(where + QStringLiteral("\"address\" must be one to eight "
                                                  "hexadecimal digits, optionally after 0x"));
    }
    if (!size.isUndefined()) {
        // A non-number becomes -1 and fails, and a fraction fails the round trip: 12.5 becomes 12,
        // and 12.0 is not 12.5.
        const double bytes = size.toDouble(-1);
        if (bytes < 0 || bytes != static_cast<double>(static_cast<int64_t>(bytes))) {
            return reader.Fail(where + QStringLiteral("\"size\" must be a number of bytes"));
        }
        entry->size = static_cast<int64_t>(bytes);
    }
    entry->index = index;
    // Lower-casing makes "1D6B" and "0102" into "1d6b:0102", the form that EntryFor and the
    // duplicate check compare; sha256 is lower-cased to match LoadFirmware's digest.
    entry->vidPid = (vid + QLatin1Char(':') + pid).toLower().toStdString();
    entry->sha256 = entry->sha256.toLower();
    return true;
}

// The entry's file read once and held to its pins.
bool ReadFirmware(Reader& reader, const QDir& folder, RecipeEntry* entry) {
    // Failures from here are of kind kFirmware, naming the entry and its file.
    const QString where = QStringLiteral("firmware[%1] %2: ").arg(entry->index).arg(entry->file);
    FirmwareRefusal refusal;
    // A relative name resolves against the recipe's folder, and QDir::filePath leaves an absolute
    // one as it is.
    entry->firmware = LoadFirmware(folder.filePath(entry->file), &refusal);
    const auto fail = [&reader, &where](const QString& what) {
        return reader.Fail(where + what, RecipeError::Kind::kFirmware);
    };
    if (!entry->firmware) {
        return fail(refusal.cause);
    }
    if (entry->firmware->sha256 != entry->sha256) {
        return fail(QStringLiteral("its SHA-256 is %1, the recipe pins %2")
                        .arg(entry->firmware->sha256, entry->sha256));
    }
    // The size pin is optional; when present it must equal the count of bytes read.
    if (entry->size && *entry->size != entry->firmware->size) {
        return fail(QStringLiteral("%1 bytes, the recipe pins %2")
                        .arg(entry->firmware->size)
                        .arg(*entry->size));
    }
    const std::optional<uint16_t> carried = entry->firmware->version;
    // A conflict needs both words, so for a HEX file, which carries none, the recipe's version
    // stands unchecked.
    if (carried && entry->version && carried != entry->version) {
        return fail(QStringLiteral("the file carries %1, the recipe says %2")
                        .arg(FormatVersionLabel(*carried), FormatVersionLabel(*entry->version)));
    }
    // The version may stay empty here, and JudgeVersion then lets the flash go ahead.
    if (!entry->version) {
        entry->version = carried;
    }
    return true;
}

// The recipe's bytes, or false: a directory, unreadable, empty, not UTF-8.
bool ReadBytes(Reader& reader, const QString& path, QByteArray* bytes) {
    if (QFileInfo(path).isDir()) {
        return reader.Fail(QStringLiteral("is a directory"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return reader.Fail(file.errorString());
    }
    *bytes = file.readAll();
    // Whitespace-only content counts as empty.
    if (bytes->trimmed().isEmpty()) {
        return reader.Fail(QStringLiteral("is empty"));
    }
    QTextCodec::ConverterState state;
    // Invalid UTF-8 sequences are counted in state.invalidChars; this runs before the signature
    // and JSON checks, so such a file is refused as text first.
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes->constData(), bytes->size(), &state);
    if (state.invalidChars > 0) {
        return reader.Fail(QStringLiteral("is not UTF-8 text"));
    }
    return true;
}

}  // namespace

// A linear scan with an exact string comparison: the caller must pass the lower-case "vid:pid"
// form, and LoadRecipe keeps the ids unique.
const RecipeEntry* Recipe::EntryFor(const std::string& vidPid) const {
    for (const RecipeEntry& entry : entries) {
        if (entry.vidPid == vidPid) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<Recipe> LoadRecipe(const QString& path, const QString& publicKeyPath,
                                 RecipeError* error) {
    Reader reader(path, error);
    QByteArray bytes;
    if (!ReadBytes(reader, path, &bytes)) {
        return std::nullopt;
    }
    QString why;
    // The signature covers the raw bytes and is checked before parsing; an empty key path skips
    // it, and its error keeps VerifyRecipe's text without the path prefix.
    if (!publicKeyPath.isEmpty() &&
        !VerifyRecipe(bytes, path + QStringLiteral(".sig"), publicKeyPath, &why)) {
        *error = {RecipeError::Kind::kSignature, why};
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // The parser's byte offset is turned into a line and column for the message.
        reader.Fail(
            QStringLiteral("%1: %2").arg(Position(bytes, parse.offset), parse.errorString()));
        return std::nullopt;
    }
    if (!document.isObject()) {
        reader.Fail(QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    Recipe recipe;
    recipe.bytes = bytes;
    recipe.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    if (!reader.OnlyFields(root, QString(), {"recipe", "name", "firmware", "policy"})) {
        return std::nullopt;
    }
    // A missing field is undefined, which never equals 1, so it fails like a wrong number.
    if (root.value("recipe") != kRecipeFormat) {
        reader.Fail(QStringLiteral("\"recipe\" must be %1, the format this Dovrane reads")
                        .arg(kRecipeFormat));
        return std::nullopt;
    }
    // An absent policy becomes an empty object through toObject, so the checks below pass and both
    // choices keep their defaults of skip and refuse.
    const QJsonValue policy = root.value("policy");
    if (!policy.isUndefined() && !policy.isObject()) {
        reader.Fail(QStringLiteral("\"policy\" must be an object"));
        return std::nullopt;
    }
    // The name must contain at least one non-space character.
    if (!reader.Text(root, QString(), "name", QStringLiteral("\\S"), "the recipe's name",
                     &recipe.name, true) ||
        !reader.OnlyFields(policy.toObject(), QStringLiteral("policy: "),
                           {"sameVersion", "newerCamera"}) ||
        !reader.Choice(policy.toObject(), "sameVersion", "flash", "skip",
                       &recipe.flashSameVersion) ||
        !reader.Choice(policy.toObject(), "newerCamera", "flash", "refuse",
                       &recipe.flashNewerCamera)) {
        return std::nullopt;
    }
    // A missing or non-array field also yields an empty array and gets this same message.
    const QJsonArray firmware = root.value("firmware").toArray();
    if (firmware.isEmpty()) {
        reader.Fail(QStringLiteral("\"firmware\" must list at least one entry"));
        return std::nullopt;
    }
    QSet<QString> kinds;
    const QDir folder = QFileInfo(path).absoluteDir();
    // Every entry is validated before any file is read, so an unsound recipe reads no firmware and
    // its error is reported ahead of any file error.
    for (int i = 0; i < firmware.size(); ++i) {
        RecipeEntry entry;
        if (!ReadEntry(reader, firmware[i], i, &entry)) {
            return std::nullopt;
        }
        const QString kind = QString::fromStdString(entry.vidPid);
        // The ids are compared after lower-casing, so "1D6B:0102" and "1d6b:0102" collide.
        if (kinds.contains(kind)) {
            reader.Fail(QStringLiteral("firmware[%1]: a second entry for %2").arg(i).arg(kind));
            return std::nullopt;
        }
        kinds.insert(kind);
        recipe.entries.push_back(std::move(entry));
    }
    for (RecipeEntry& entry : recipe.entries) {
        if (!ReadFirmware(reader, folder, &entry)) {
            return std::nullopt;
        }
    }
    return recipe;
}

VersionVerdict JudgeVersion(const Recipe& recipe, const RecipeEntry& entry,
                            std::optional<uint16_t> shown) {
    // When either version is unknown, the policy cannot judge and the default verdict is to flash.
    if (!entry.version || !shown) {
        return {};
    }
    const QString wanted = FormatVersionLabel(*entry.version);
    // The words compare numerically, so the high byte dominates: with the recipe at 0x0301, a
    // camera at 0x0301 is skipped and one at 0x0302 is refused unless the policy says flash; an
    // older camera is always flashed.
    if (*shown == *entry.version && !recipe.flashSameVersion) {
        return {VersionVerdict::Kind::kSkip,
                QStringLiteral("the camera runs %1 already, the recipe's version").arg(wanted)};
    }
    if (*shown > *entry.version && !recipe.flashNewerCamera) {
        return {VersionVerdict::Kind::kRefuse,
                QStringLiteral("the camera runs %1, newer than the recipe's %2")
                    .arg(FormatVersionLabel(*shown), wanted)};
    }
    return {};
}

QString NoEntryText(const Recipe& recipe, const std::string& vidPid) {
    // Upper-cased and split at the colon: "1d6b:0105" gives VID_1D6B and PID_0105.
    const QString id = QString::fromStdString(vidPid).toUpper();
    return QStringLiteral("no firmware for VID_%1&PID_%2 in recipe %3")
        .arg(id.section(QLatin1Char(':'), 0, 0), id.section(QLatin1Char(':'), 1, 1), recipe.name);
}
