// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_options.h"

#include "cli/option_table.h"

#include <QDate>
#include <QRegularExpression>

#include "prepare/prepare_fw_image.h"

namespace {

// What a value option accepts, and the words that say so when it refuses a value.
struct ValueRule {
    // Decides whether the option's text is acceptable, before the value is stored.
    bool (*accepts)(const QString& text);
    // Inserted into the refusal "--NAME takes <expected>, not '<text>'".
    const char* expected;
};

// Used by kAnything, whose empty expected text never appears because this never refuses.
bool IsAnything(const QString&) {
    return true;
}

bool IsNotEmpty(const QString& text) {
    return !text.isEmpty();
}

// toInt returns 0 with ok false for text like "abc", so ok is what rejects non-numbers. "0" is
// accepted, "-1" is refused.
bool IsIndex(const QString& text) {
    bool ok = false;
    return text.toInt(&ok, 10) >= 0 && ok;
}

bool IsAddress(const QString& text) {
    // Accepts whatever ParseAddress can turn into an address.
    return ParseAddress(text).has_value();
}

bool IsCameraCount(const QString& text) {
    bool ok = false;
    const int count = text.toInt(&ok, 10);
    // Rejects non-numbers and anything outside 1 to kMaxSimulatedCameras.
    return ok && count >= 1 && count <= kMaxSimulatedCameras;
}

bool IsPositive(const QString& text) {
    bool ok = false;
    // Refuses "0", negative numbers and non-numbers alike.
    return text.toInt(&ok, 10) > 0 && ok;
}

bool IsDate(const QString& text) {
    // The pattern enforces the YYYY-MM-DD shape, and QDate then refuses impossible days such as
    // 2026-02-30.
    static const QRegularExpression kDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return kDate.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

bool IsSha256(const QString& text) {
    // Exactly 64 hexadecimal digits, in either case, with no prefix.
    static const QRegularExpression kDigest(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return kDigest.match(text).hasMatch();
}

bool IsUsbId(const QString& text) {
    // Two groups of four hexadecimal digits separated by one colon.
    static const QRegularExpression kUsbId(QStringLiteral("^[0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}$"));
    return kUsbId.match(text).hasMatch();
}

// Each rule pairs a check with the words used in its refusal. One rule can serve several options,
// such as kName for every name or path that must not be empty.
const ValueRule kAnything{IsAnything, ""};
const ValueRule kName{IsNotEmpty, "a name"};
const ValueRule kCameraCount{IsCameraCount, "a number of cameras from 1 to 64"};
const ValueRule kUsbIdPair{IsUsbId, "a USB id such as 1d6b:0102"};
const ValueRule kPositive{IsPositive, "a positive whole number"};
const ValueRule kDeviceIndex{IsIndex, "a device index (0, 1, ...)"};
const ValueRule kDate{IsDate, "a date such as 2026-12-11"};
const ValueRule kDigest{IsSha256, "a SHA-256 of 64 hexadecimal digits"};
const ValueRule kHexAddress{IsAddress,
                            "one to eight hexadecimal digits, optionally after 0x, such as 8000"};

// store only ever sets the field to true, so a field that is already true stays true whether or
// not the flag was given.
OptionSpec Flag(const QStringList& names, const QString& description, bool CliOptions::*field) {
    const QCommandLineOption option(names, description);
    return {option,
            [option, field](const QCommandLineParser& parser, CliOptions* options, QString*) {
                // A flag absent from the command line leaves the field at its current value.
                if (parser.isSet(option)) {
                    options->*field = true;
                }
                return true;
            }};
}

// An option with a value; set receives the last value given once rule accepts it.
OptionSpec Valued(const QStringList& names, const QString& valueName, const QString& description,
                  const ValueRule& rule,
                  const std::function<void(CliOptions*, const QString&)>& set) {
    // The rule and set are captured by copy, so the returned OptionSpec keeps them alive. The
    // error names the option by its last name, as in "--device takes a device index (0, 1, ...),
    // not 'x'".
    const QCommandLineOption option(names, description, valueName);
    return {option, [option, rule, set](const QCommandLineParser& parser, CliOptions* options,
                                        QString* error) {
                // An option that was not given succeeds without calling set, leaving the field at
                // its default.
                if (!parser.isSet(option)) {
                    return true;
                }
                // When the option is repeated, parser.value returns its last value, so "--device 1
                // --device 2" stores 2.
                const QString text = parser.value(option);
                if (!rule.accepts(text)) {
                    *error = QStringLiteral("--%1 takes %2, not '%3'")
                                 .arg(option.names().constLast(), rule.expected, text);
                    return false;
                }
                set(options, text);
                return true;
            }};
}

// An option that may be given again: each value is kept, in order.
OptionSpec Repeated(const QStringList& names, const QString& valueName, const QString& description,
                    QStringList CliOptions::*field, const ValueRule& rule) {
    // Values are checked and appended in command-line order. A refused value stops the loop, but
    // the values before it have already been appended.
    const QCommandLineOption option(names, description, valueName);
    return {option, [option, field, rule](const QCommandLineParser& parser, CliOptions* options,
                                          QString* error) {
                for (const QString& text : parser.values(option)) {
                    if (!rule.accepts(text)) {
                        *error = QStringLiteral("--%1 takes %2, not '%3'")
                                     .arg(option.names().constLast(), rule.expected, text);
                        return false;
                    }
                    (options->*field) << text;
                }
                return true;
            }};
}

// Stores the text as given. With no rule it accepts anything, including an empty string.
OptionSpec Text(const QStringList& names, const QString& valueName, const QString& description,
                QString CliOptions::*field, const ValueRule& rule = kAnything) {
    return Valued(names, valueName, description, rule,
                  [field](CliOptions* options, const QString& text) { options->*field = text; });
}

// text.toInt runs only after the rule accepted the text, so the conversion has no failure to
// report. For example, --device 2 stores 2.
OptionSpec Number(const QStringList& names, const QString& valueName, const QString& description,
                  int CliOptions::*field, const ValueRule& rule) {
    return Valued(names, valueName, description, rule,
                  [field](CliOptions* options, const QString& text) {
                      options->*field = text.toInt(nullptr, 10);
                  });
}

}  // namespace

// The one place that says which options exist: one line each.
const std::vector<OptionSpec>& GlobalOptions() {
    // Built once on the first call. The order here is both the order of the help rows and the
    // order in which values are stored.
    static const std::vector<OptionSpec> kOptions = {
        Flag({"simulate"}, "use the two simulated cameras instead of real ones",
             &CliOptions::simulate),
        Number({"simulate-cameras"}, "N",
               "use N simulated cameras (1 to 64; implies --simulate): the two demo kinds in "
               "turn, the second kind asking for boot software",
               &CliOptions::simulateCameras, kCameraCount),
        Number({"simulate-plug-every"}, "MS",
               "the simulated cameras arrive one by one, MS milliseconds apart, instead of "
               "being present at the start (implies --simulate)",
               &CliOptions::simulatePlugEvery, kPositive),
        Text({"simulate-fault"}, "KIND[@N]",
             "break the simulated cameras, or only camera N: handshake, write, verify, gone "
             "(not attached at all), stale (back from the reset on the old firmware), "
             "no-return (not back from the reset), pulled (pulled out in the middle of the "
             "write pass), held (another program's job holds it) or bounce (drops off its port "
             "after its first job and is back a quarter of a second later, with no reset)",
             &CliOptions::simulateFault),
        Text({"trace"}, "FILE",
             "write the simulated cameras' traffic to FILE, a '# camera N' section for each",
             &CliOptions::tracePath),
        Text({"history"}, "FILE",
             "the station history to record the jobs in and to read (default "
             "~/.local/share/dovrane/history.sqlite)",
             &CliOptions::historyPath, kName),
        Flag({"no-history"}, "record nothing in the station history", &CliOptions::noHistory),
        Text({"history-server"}, "URI",
             "send the records to the line's PostgreSQL server as well, a "
             "postgresql://[user[:password]@][host][:port][/database] URI (also "
             "DOVRANE_HISTORY_SERVER)",
             &CliOptions::historyServer, kName),
        Text({"station"}, "NAME", "the station's name in the records (default: the host name)",
             &CliOptions::station, kName),
        Text({"operator"}, "NAME", "the operator's name in the records", &CliOptions::operatorName,
             kName),
        Text({"order"}, "ID", "the work order in the records; for history, the one to list",
             &CliOptions::workOrder, kName),
        Flag({"v", "verbose"}, "say why devices were passed over", &CliOptions::verbose),
        Flag({"h", "help"}, "this help; after a command, that command's options",
             &CliOptions::help),
        Flag({"version"}, "print the program's version", &CliOptions::version),
    };
    return kOptions;
}

const std::vector<CommandSpec>& Commands() {
    // Options shared by several commands are built once and copied into each command's list, so
    // the same option names recur across commands. Parse adds each name once.
    static const OptionSpec kDevice =
        Number({"device"}, "N", "the device's index in the list (default 0)", &CliOptions::device,
               kDeviceIndex);
    static const OptionSpec kAddress =
        Text({"address"}, "HEX", "where the firmware goes in the device (default 0)",
             &CliOptions::address, kHexAddress);
    static const OptionSpec kVerify =
        Flag({"verify"}, "read the firmware back and compare", &CliOptions::verify);
    static const OptionSpec kReset =
        Flag({"reset"},
             "reset the device after a successful download, then wait for it to come back and "
             "check the version it shows",
             &CliOptions::reset);
    static const OptionSpec kReturnTimeout = Number(
        {"return-timeout"}, "S", "seconds a camera has to come back after its reset (default 15)",
        &CliOptions::returnTimeout, kPositive);
    static const OptionSpec kOnly =
        Repeated({"only"}, "VID:PID",
                 "with --all or watch, only the cameras with this USB id (may be repeated)",
                 &CliOptions::only, kUsbIdPair);
    static const OptionSpec kSkipFlashed = Flag(
        {"skip-flashed"},
        "pass over a camera whose serial has a success with this firmware in the history and "
        "that shows the firmware's version",
        &CliOptions::skipFlashed);
    static const OptionSpec kPort =
        Repeated({"port"}, "PATH",
                 "the camera at this USB port path (1-1.3); with --all, may be repeated",
                 &CliOptions::ports, kName);
    static const OptionSpec kSerial = Repeated(
        {"serial"}, "S", "the camera with this serial; with --all, may be repeated",
        &CliOptions::serials, kName);
    static const OptionSpec kLog =
        Text({"log"}, "FILE",
             "append a start and a result record per camera and job to FILE (JSON Lines)",
             &CliOptions::logPath, kName);
    static const OptionSpec kRecipe =
        Text({"recipe"}, "R",
             "in place of FILE: each camera gets its kind's firmware as the recipe R pins it "
             "(its entry's address and options; --verify and --reset add to them)",
             &CliOptions::recipePath, kName);
    static const OptionSpec kRequireSignature =
        Text({"require-signature"}, "PUB.pem",
             "take the recipe only with a signature (R.sig) that this Ed25519 public key "
             "verifies",
             &CliOptions::publicKeyPath, kName);
    // Each command gives its name, its positional arguments, its summary and its own options. The
    // number of positional names is what ParseCliOptions requires, less one when --recipe stands
    // in for FILE.
    static const std::vector<CommandSpec> kCommands = {
        {"list",
         {},
         "the devices as the window lists them",
         {Flag({"json"}, "print the list as a JSON array", &CliOptions::json)}},
        {"flash",
         {"FILE"},
         "download FILE (Intel HEX or binary) into device N",
         {kDevice, kPort, kSerial, kAddress, kVerify, kReset, kReturnTimeout,
          Flag({"all"}, "flash every camera in the list at once, one job each", &CliOptions::all),
          kOnly,
          Number({"expect"}, "N", "with --all, flash nothing unless exactly N cameras are found",
                 &CliOptions::expect, kPositive),
          Flag({"json"}, "with --all, JSON Lines on stdout: start, progress and result events",
               &CliOptions::json),
          kSkipFlashed, kLog, kRecipe, kRequireSignature}},
        {"watch",
         {"FILE"},
         "flash each camera as it is plugged in, until stopped (Ctrl+C) or --count is reached",
         {kAddress, kVerify, kReset, kReturnTimeout, kOnly,
          Flag({"skip-present"}, "leave the cameras present at the start alone",
               &CliOptions::skipPresent),
          Number({"count"}, "N", "stop once N cameras have finished", &CliOptions::count,
                 kPositive),
          Flag({"json"}, "one JSON object per result on stdout (JSON Lines)", &CliOptions::json),
          kSkipFlashed, kLog, kRecipe, kRequireSignature}},
        {"recipe",
         {"check|sign", "R"},
         "check: read the recipe R and every file it pins, and say what a run would do with "
         "each camera present; sign: write R.sig, its signature by --key",
         {kRequireSignature,
          Text({"key"}, "KEY.pem", "recipe sign: the line's Ed25519 private key",
               &CliOptions::keyPath, kName)}},
        {"reset", {}, "reset device N (at the node discovery found)", {kDevice}},
        {"history",
         {"[sync]"},
         "the jobs in the station history, newest first; sync sends the line's server what it "
         "does not have yet",
         {kSerial, kPort,
          Text({"since"}, "DATE", "the jobs from that day on (UTC)", &CliOptions::since, kDate),
          Flag({"failed"}, "the jobs that were neither flashed nor skipped", &CliOptions::failed),
          Text({"sha256"}, "H", "the jobs of the firmware with this SHA-256", &CliOptions::sha256,
               kDigest),
          Number({"limit"}, "N", "at most N jobs", &CliOptions::limit, kPositive),
          Flag({"json"}, "JSON Lines, one job a line", &CliOptions::json),
          Flag({"csv"}, "a header line, then one row per job", &CliOptions::csv),
          Flag({"server"}, "ask the line's server (every station) instead of this station's file",
               &CliOptions::server)}},
        {"version", {"FILE"}, "the firmware version a binary file carries", {}},
        {"hex2bin", {"IN", "OUT"}, "convert an Intel HEX file to a flat binary", {}},
        {"pack", {"IN", "OUT"}, "turn a binary into the chunked download image", {}},
    };
    return kCommands;
}

QString DashedName(const QString& name) {
    // One-letter names get a single dash: "v" gives "-v", "verbose" gives "--verbose".
    return (name.size() == 1 ? "-" : "--") + name;
}

// A linear search of the static table. The returned pointer stays valid for the program's life,
// and an unknown or empty name gives nullptr.
const CommandSpec* FindCommand(const QString& name) {
    for (const CommandSpec& command : Commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

namespace {

using OptionList = std::vector<const OptionSpec*>;

// The global options and those of command; with no command, those of every command too.
OptionList KnownOptions(const CommandSpec* command) {
    // Global options come first, then the command's own options. With a null command, every
    // command's options are included, duplicates and all.
    OptionList known;
    for (const OptionSpec& option : GlobalOptions()) {
        known.push_back(&option);
    }
    for (const CommandSpec& each : Commands()) {
        if (command == nullptr || command == &each) {
            for (const OptionSpec& option : each.options) {
                known.push_back(&option);
            }
        }
    }
    return known;
}

// Both dash forms count for every name, so "-verbose" and "--v" match as well as "-v" and
// "--verbose".
bool IsSpellingOf(const QString& arg, const QCommandLineOption& option) {
    for (const QString& name : option.names()) {
        if (arg == "-" + name || arg == "--" + name) {
            return true;
        }
    }
    return false;
}

// What the parser refused, in the tool's own words.
QString ParseError(const QCommandLineParser& parser, const OptionList& known,
                   const QStringList& args) {
    // Unknown options are reported first, and only the first of them.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        return QStringLiteral("unknown option %1").arg(DashedName(unknown.constFirst()));
    }
    // The parser takes whatever follows a value option, so only the last argument can lack one.
    for (const OptionSpec* entry : known) {
        // For example, "flash --device" ends on a value option and gives "--device needs a value".
        if (!entry->option.valueName().isEmpty() && IsSpellingOf(args.constLast(), entry->option)) {
            return QStringLiteral("%1 needs a value").arg(args.constLast());
        }
    }
    // Otherwise a flag was given a value, as in --verify=1.
    for (const QString& arg : args) {
        // name differs from arg only when arg contains '=', so "--verify=1" gives "--verify takes
        // no value". "--device=1" passes this check because --device takes a value.
        const QString name = arg.section('=', 0, 0);
        for (const OptionSpec* entry : known) {
            if (name != arg && entry->option.valueName().isEmpty() &&
                IsSpellingOf(name, entry->option)) {
                return QStringLiteral("%1 takes no value").arg(name);
            }
        }
    }
    // Anything not recognised above falls back to the parser's own message.
    return parser.errorText();
}

bool Parse(QCommandLineParser* parser, const OptionList& known, const QStringList& args,
           QString* error) {
    QStringList names;  // an option that two commands share is added once
    for (const OptionSpec* entry : known) {
        // Duplicates are detected by the first name only, and all of an option's names are
        // recorded once it is added.
        if (!names.contains(entry->option.names().constFirst())) {
            names += entry->option.names();
            parser->addOption(entry->option);
        }
    }
    // QCommandLineParser treats the first element as the program's name, so one is prepended to
    // keep args[0] from being skipped.
    if (parser->parse(QStringList(QStringLiteral("dovrane-cli")) + args)) {
        return true;
    }
    *error = ParseError(*parser, known, args);
    return false;
}

}  // namespace

namespace {

// history takes no FILE but an optional "sync", and one way to print.
bool CheckHistoryOptions(CliOptions* options, QString* error) {
    // History accepts no positional argument or exactly "sync"; anything else, such as "history
    // sync now", is refused.
    if (options->arguments.size() > 1 ||
        (options->arguments.size() == 1 && options->arguments[0] != "sync")) {
        *error = QStringLiteral("history takes nothing or sync");
        return false;
    }
    // Each of these exits at its first problem, so only one message is given.
    if (options->json && options->csv) {
        *error = QStringLiteral("--json and --csv exclude each other");
        return false;
    }
    // Listing filters by a single serial and a single port, unlike flash --all.
    if (options->serials.size() > 1 || options->ports.size() > 1) {
        *error = QStringLiteral("history lists one --serial and one --port at most");
        return false;
    }
    return true;
}

// A recipe names each camera's firmware and address itself.
bool CheckRecipeOptions(CliOptions* given, QString* error) {
    // given and options refer to the same object. Writes go through given, and options is only
    // read.
    const CliOptions& options = *given;
    if (options.command == "recipe") {
        // The recipe command's second argument becomes the recipe path. value(1) gives an empty
        // path when it is missing.
        given->recipePath = options.arguments.value(1);
        const QString action = options.arguments.value(0);
        // The first matching problem sets *error. The result then depends on *error having been
        // empty on entry, as ParseCliOptions leaves it on its success path.
        if (action != "check" && action != "sign") {
            *error = QStringLiteral("recipe takes check or sign, then the recipe");
        } else if (action == "sign" && options.keyPath.isEmpty()) {
            *error = QStringLiteral("recipe sign needs --key");
        } else if (action == "sign" && !options.publicKeyPath.isEmpty()) {
            *error = QStringLiteral("--require-signature is for recipe check");
        } else if (action == "check" && !options.keyPath.isEmpty()) {
            *error = QStringLiteral("--key is for recipe sign");
        }
        return error->isEmpty();
    }
    // For flash and watch, --require-signature needs a recipe to check, and a recipe's entries
    // supply the address, so --address cannot be given too.
    if (options.recipePath.isEmpty() && !options.publicKeyPath.isEmpty()) {
        *error = QStringLiteral("--require-signature needs --recipe");
    } else if (!options.recipePath.isEmpty() && !options.address.isEmpty()) {
        *error = QStringLiteral("--address and --recipe exclude each other: each entry names "
                                "its address");
    }
    return error->isEmpty();
}

}  // namespace

bool ParseCliOptions(const QStringList& args, CliOptions* options, QString* error) {
    // Options may stand before the command, so the command is found with every option known:
    // otherwise an option's value could pass for it.
    QCommandLineParser everything;
    // The first pass knows every command's options. Without it, the value of an option written
    // before the command, such as "--device 1 flash", could be taken as the command name.
    if (!Parse(&everything, KnownOptions(nullptr), args, error)) {
        return false;
    }
    // The first positional argument is the command. It is empty when there is none.
    options->command = everything.positionalArguments().value(0);
    const CommandSpec* command = FindCommand(options->command);

    // The second pass knows only the global options and this command's, so an option of another
    // command is refused. For example, "list --verify" gives "unknown option --verify". An unknown
    // command gets every option here and is refused below.
    const OptionList known = KnownOptions(command);
    QCommandLineParser parser;
    if (!Parse(&parser, known, args, error)) {
        return false;
    }
    for (const OptionSpec* entry : known) {
        // Values are stored in the order of known, and the first refused value ends parsing with
        // its message.
        if (!entry->store(parser, options, error)) {
            return false;
        }
    }
    // Drops the command name, leaving only the command's own arguments.
    options->arguments = parser.positionalArguments().mid(1);
    // Help and version skip every later check, so "--help" with no command, or with an unknown
    // one, still succeeds.
    if (options->help || options->version) {
        return true;
    }
    if (options->command.isEmpty()) {
        *error = QStringLiteral("no command given");
        return false;
    }
    if (command == nullptr) {
        *error = QStringLiteral("unknown command %1").arg(options->command);
        return false;
    }
    // watch takes --only without --all; flash needs --all for it.
    if (!options->only.isEmpty() && !options->all && options->command != "watch") {
        *error = QStringLiteral("--only needs --all");
        return false;
    }
    // device defaults to 0, so an explicit "--device 0" cannot be told from its absence and passes
    // with --all.
    if (options->all && options->device != 0) {
        *error = QStringLiteral("--device and --all exclude each other");
        return false;
    }
    const bool named = !options->ports.isEmpty() || !options->serials.isEmpty();
    if (named && options->device != 0) {
        *error = QStringLiteral("--device and --port or --serial exclude each other");
        return false;
    }
    // Without --all, at most one port and one serial may be given, each naming a single camera.
    if (!options->all && (options->ports.size() > 1 || options->serials.size() > 1)) {
        *error = QStringLiteral("--port and --serial name one camera each without --all");
        return false;
    }
    if (options->expect > 0 && !options->all) {
        *error = QStringLiteral("--expect needs --all");
        return false;
    }
    // Set after the values are stored, so --simulate-cameras or --simulate-plug-every alone turns
    // simulation on.
    if (options->simulateCameras > 0 || options->simulatePlugEvery > 0) {
        options->simulate = true;
    }
    if (options->command == "history") {
        // history returns here with its own checks, skipping the argument count and the recipe
        // checks below.
        return CheckHistoryOptions(options, error);
    }
    if (options->skipFlashed && options->noHistory && options->historyServer.isEmpty()) {
        *error = QStringLiteral("--skip-flashed needs the station history or a --history-server");
        return false;
    }
    // A recipe stands in place of the firmware file.
    const int arguments =
        command->arguments.size() - (options->recipePath.isEmpty() ? 0 : 1);
    if (options->arguments.size() != arguments) {
        *error = options->recipePath.isEmpty()
                     ? QStringLiteral("%1 takes %2 argument(s)").arg(options->command).arg(arguments)
                     : QStringLiteral("%1 --recipe takes no FILE").arg(options->command);
        return false;
    }
    // Runs last, after the argument count has been checked, so the recipe command's two arguments
    // are known to be present.
    return CheckRecipeOptions(options, error);
}
