// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_help.h"

#include "cli/option_table.h"

namespace {

// Help lines are laid out for kWidth columns, and each description starts at kDescriptionColumn.
constexpr int kWidth = 80;
constexpr int kDescriptionColumn = 30;
const QString kIndent = QStringLiteral("  ");

// Printed after the global options in the tool's help, not in any command's help.
const char kNotes[] =
    "Each command lists its own options: dovrane-cli COMMAND --help.\n"
    "\n"
    "Boot software is taken from CfgFile/boot_sw.hex under the current directory when\n"
    "the device asks for it; working files go to that CfgFile directory too.\n"
    "\n"
    "Ctrl+C lets the running jobs finish; a second Ctrl+C, or SIGTERM, stops them.\n"
    "Every job started is recorded, a stopped one as interrupted.\n"
    "\n"
    "Exit status: 0 success, 1 file routine or version lookup failed, 2 usage error,\n"
    "3 no such device, 4 device open failed, 5 image preparation failed,\n"
    "6 write failed, 7 verify failed, 8 flash --all: some cameras failed,\n"
    "9 the --log file cannot be opened (nothing was flashed),\n"
    "10 the firmware went in but the reset after it failed, 11 the camera did not\n"
    "come back from its reset in time, or with another version than the file's,\n"
    "12 another program holds the camera for its own job (nothing was sent to it),\n"
    "13 the --log file could not take a record, 14 flash --all --expect N found\n"
    "another number of cameras (nothing was flashed), 15 the station history (or\n"
    "the line's server asked) cannot be used, 16 the recipe is unsound, 17 a file\n"
    "the recipe names is missing or not what it pins, 18 a required signature is\n"
    "missing, of the wrong length or not the key's (16 to 18: nothing was sent),\n"
    "19 flash: the recipe refuses the camera, which runs a newer version,\n"
    "130 (143) stopped by SIGINT (SIGTERM).\n";

// The words in lines of at most width characters; a longer word keeps a line to itself.
QStringList Wrap(const QStringList& words, int width) {
    // Greedy wrapping: each word joins the current line unless the separating space and the word
    // would pass width. With width 10, "ab", "cdef" and "ghij" give "ab cdef" (7 characters), then
    // "ghij" on its own line, because 7 + 1 + 4 = 12 > 10. No words give no lines.
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

// A row of a list: the term, its continuation lines indented further, and the description
// from its column on, below the term when the term reaches that column.
QString Row(const QStringList& term, const QString& description) {
    // The term is wrapped to the width left after two indents, so its continuation lines, which
    // are indented twice, still fit. Its first line is indented once.
    const QStringList termLines = Wrap(term, kWidth - 2 * kIndent.size());
    QStringList lines;
    for (const QString& line : termLines) {
        lines << (lines.isEmpty() ? kIndent : kIndent + kIndent) + line;
    }
    const QString margin(kDescriptionColumn, ' ');
    const QStringList descriptionLines =
        Wrap(description.split(' ', Qt::SkipEmptyParts), kWidth - kDescriptionColumn);
    int next = 0;
    // The description shares the first line only when the term took a single line shorter than
    // column 29, which leaves at least one space before the column. Otherwise every description
    // line starts below the term at the margin. value() yields an empty string when the
    // description is empty.
    if (lines.size() == 1 && lines[0].size() < kDescriptionColumn - 1) {
        lines[0] = lines[0].leftJustified(kDescriptionColumn) + descriptionLines.value(next++);
    }
    for (; next < descriptionLines.size(); ++next) {
        lines << margin + descriptionLines[next];
    }
    // Each row ends in a newline, so rows can be concatenated directly.
    return lines.join('\n') + '\n';
}

// "-v, --verbose" or "--device N".
QString OptionTerm(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names()) {
        // DashedName gives one-letter names a single dash and longer names two, so {"v",
        // "verbose"} becomes "-v, --verbose".
        names << DashedName(name);
    }
    const QString value = option.valueName();
    return names.join(QStringLiteral(", ")) + (value.isEmpty() ? QString() : ' ' + value);
}

QString OptionRows(const std::vector<OptionSpec>& options) {
    QString rows;
    for (const OptionSpec& entry : options) {
        rows += Row({OptionTerm(entry.option)}, entry.option.description());
    }
    return rows;
}

// "flash", "FILE", "[--device N]", ...: the pieces a line may break between.
QStringList Synopsis(const CommandSpec& command) {
    // Each option appears under its last name only, so -v/--verbose would read [--verbose].
    QStringList pieces = QStringList(command.name) + command.arguments;
    for (const OptionSpec& entry : command.options) {
        const QString value = entry.option.valueName();
        pieces << '[' + DashedName(entry.option.names().constLast()) +
                      (value.isEmpty() ? QString() : ' ' + value) + ']';
    }
    return pieces;
}

// Lists each command's synopsis and summary, then the global options, then kNotes.
QString ToolHelp() {
    QString text = QStringLiteral(
        "Usage: dovrane-cli [global options] COMMAND [arguments]\n"
        "\n"
        "Commands:\n");
    for (const CommandSpec& command : Commands()) {
        text += Row(Synopsis(command), command.summary);
    }
    text += QStringLiteral("\nGlobal options:\n") + OptionRows(GlobalOptions()) + '\n' + kNotes;
    return text;
}

QString CommandHelp(const CommandSpec& command) {
    // Wraps to kWidth minus 7 because continuation lines are joined after seven spaces, the length
    // of "Usage: ", which keeps them aligned under "dovrane-cli".
    const QStringList usage = Wrap(
        QStringList{"Usage:", "dovrane-cli", "[global options]"} + Synopsis(command), kWidth - 7);
    QString text = usage.join(QStringLiteral("\n       ")) + '\n' + command.summary + '\n';
    if (!command.options.empty()) {
        text += QStringLiteral("\nOptions:\n") + OptionRows(command.options);
    }
    return text + QStringLiteral("\nThe global options: dovrane-cli --help.\n");
}

}  // namespace

// An empty or unknown command name finds no entry and falls back to the whole tool's help.
QString CliHelpText(const QString& command) {
    const CommandSpec* entry = FindCommand(command);
    return entry != nullptr ? CommandHelp(*entry) : ToolHelp();
}
