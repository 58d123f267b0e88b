// SPDX-License-Identifier: Apache-2.0
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "image/fw_image.h"
#include "image/hex_to_bin.h"
#include "tests/cli/cli_fixture.h"

// Runs one simulated flash of the hex sample with read-back and a final reset, then checks the
// printed lines, the working image and the camera's trace in order: the two segment headers, the
// packet traffic, and the traffic after the reset.
TEST_F(CliTest, FlashesAHexFileWithVerifyAndResetLast) {
    const Result r =
        Run({"--simulate", "--trace", "trace.txt", "flash", "firmware.hex", "--verify", "--reset"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(QRegularExpression("^came back as V2.1.3\\n烧写成功 时间:\\d+ms\\n$")))
        << r.out.toStdString();

    // The packed image of 6000 bytes: 6000 + 3*6 + 11 = 6029 bytes, rounded to 512-byte packets.
    EXPECT_EQ(Read("CfgFile/mcu.bin").size(), 6029);
    // Only camera 0's section of the trace is kept, so the probe and requests of any other
    // simulated camera cannot satisfy or break these checks.
    const QStringList lines = CameraTrace(0);
    EXPECT_TRUE(
        lines.contains("set node=1 sel=5 len=10 status=0x00000000 data=020000000000001800e5"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.contains("set node=1 sel=5 len=10 status=0x00000000 data=82000000000000178dd9"));
    // 6029 bytes in 512-byte packets is 11 full packets and one partial, so 12 writes on selector
    // 6; a count of 11 or 13 would mean the rounding changed.
    EXPECT_EQ(Count(lines, "set node=1 sel=6 len=512 "), 12);
    // With --verify each written packet is read back once, so the reads on selector 6 match the 12
    // writes.
    EXPECT_EQ(Count(lines, "get node=1 sel=6 len=512 "), 12);
    // The packet size is queried with a len request on selector 6 and answered with 512, the size
    // the counts above rely on.
    EXPECT_TRUE(lines.contains("len node=1 sel=6 len=0 status=0x00000000 size=512"));
    // The reset ends the job; what follows is the camera, back from it, greeted and asked
    // for the version it displays.
    const int reset = lines.indexOf("set node=1 sel=1 len=1 status=0x00000000 data=76");
    // Without the reset line, indexOf gives -1 and mid(0) would take the whole trace, so the test
    // stops here instead.
    ASSERT_GE(reset, 0);
    const QStringList back = lines.mid(reset + 1);
    // Only one selector 1 set may follow the reset; a second one would mean the reset or the
    // greeting was sent again.
    EXPECT_EQ(Count(back, "set node=1 sel=1 "), 1);
    EXPECT_EQ(back.value(0), "set node=1 sel=1 len=1 status=0x00000000 data=aa");
    EXPECT_TRUE(back.last().startsWith("get node=1 sel=9 ")) << back.join('\n').toStdString();
    // Selectors 5, 6 and 8 must not appear after the reset; any header or packet traffic there
    // would mean flashing went on after the job ended.
    EXPECT_EQ(back.filter(QRegularExpression(" sel=[568] ")).size(), 0);
}

// Flashes the binary sample into the second simulated camera at address 0x8000; that camera gets a
// boot segment before the firmware segment.
TEST_F(CliTest, FlashesABinaryWithBootSoftwareIntoTheBootCamera) {
    const Result r = Run({"--simulate", "--trace", "trace.txt", "flash", "firmware.bin", "--device",
                          "1", "--address", "8000"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Selector 5 lines are the segment headers, so their count is the number of segments sent.
    const QStringList headers = CameraTrace(1).filter(" sel=5 ");
    ASSERT_EQ(headers.size(), 2);
    EXPECT_TRUE(headers[0].endsWith("data=010000000000000400fa"))  // boot: 1024 bytes at 0
        << headers[0].toStdString();
    EXPECT_TRUE(headers[1].contains("data=0200008000"));  // firmware at 0x8000
    // For a binary the working copy equals the named file byte for byte, unlike the hex case
    // above, where the working file is the packed image.
    EXPECT_EQ(Read("CfgFile/mcu.bin"), Read("firmware.bin"));
    // Without --reset, no reset request reaches node 4, the node this camera answers on.
    EXPECT_EQ(Count(CameraTrace(1), "set node=4 sel=1 len=1 status=0x00000000 data=76"), 0);
}

// One failing command line: name becomes the test's parameter name, exitCode is the expected
// status, and message is text that must appear in the output.
struct FailureCase {
    const char* name;
    QStringList args;
    int exitCode;
    const char* message;
};

// Each case runs through the fixture's SetUp, so every command starts in a fresh scratch directory
// holding the sample files.
class CliFailure : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CliFailure, EndsWithItsExitCodeAndTheSystemsMessage) {
    const FailureCase& c = GetParam();
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    // The message is searched in stdout and stderr joined, so a case passes whichever stream the
    // tool prints it on.
    EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.message))) << r.err.toStdString();
}

// In these cases, usage errors end with 2, no camera with 3, a failed open or handshake with 4, a
// file that cannot be prepared with 5, a failed write with 6, a failed verify with 7, a held
// camera with 12, a missing recipe with 16, and the file commands pack and hex2bin with 1.
INSTANTIATE_TEST_SUITE_P(
    Failures, CliFailure,
    ::testing::Values(
        FailureCase{"NoDevice",
                    {"--simulate", "--simulate-fault", "gone", "flash", "firmware.bin"},
                    3,
                    "请选择一个设备"},
        FailureCase{"NoSuchIndex",
                    {"--simulate", "flash", "firmware.bin", "--device", "5"},
                    3,
                    "请选择一个设备"},
        FailureCase{"OpenFails",
                    {"--simulate", "--simulate-fault", "handshake", "flash", "firmware.bin"},
                    4,
                    "设备初始化失败"},
        FailureCase{"MissingFile", {"--simulate", "flash", "nothing.bin"}, 5, "拷贝文件失败"},
        FailureCase{"DirectoryAsFile", {"--simulate", "flash", "CfgFile"}, 5, "拷贝文件失败"},
        FailureCase{"BrokenHex",
                    {"--simulate", "flash", "CfgFile/../firmware.bin.hex"},
                    5,
                    "将hex文件转成bin文件失败"},
        FailureCase{"WriteFails",
                    {"--simulate", "--simulate-fault", "write", "flash", "firmware.bin"},
                    6,
                    "烧写失败"},
        FailureCase{
            "VerifyFails",
            {"--simulate", "--simulate-fault", "verify", "flash", "firmware.bin", "--verify"},
            7,
            "烧写失败"},
        FailureCase{"ResetOfAHeldCamera",
                    {"--simulate", "--simulate-fault", "held@1", "reset", "--device", "1"},
                    12,
                    "open failed: the camera is held for a job by another program (simulated)"},
        FailureCase{"ResetRefusedByTheCamera",
                    {"--simulate", "--simulate-fault", "handshake", "reset"},
                    4,
                    "open failed: 设备校验错误"},
        FailureCase{"UnknownCommand", {"burn"}, 2, "unknown command burn"},
        FailureCase{"MissingArgument", {"flash"}, 2, "flash takes 1 argument"},
        FailureCase{"BadAddress",
                    {"--simulate", "flash", "firmware.bin", "--address", "xyz"},
                    2,
                    "--address"},
        FailureCase{
            "BadDevice", {"--simulate", "flash", "firmware.bin", "--device", "-1"}, 2, "--device"},
        FailureCase{"UnknownFault",
                    {"--simulate", "--simulate-fault", "fire", "list"},
                    2,
                    "--simulate-fault"},
        FailureCase{"UnwritableOutput",
                    {"pack", "firmware.bin", "no/such/dir/out.bin"},
                    1,
                    "pack: no/such/dir/out.bin: No such file or directory"},
        FailureCase{"UnreadableHex", {"hex2bin", "nothing.hex", "out.bin"}, 1, "nothing.hex"},
        // The value of an option before the command is no command.
        FailureCase{"OptionsBeforeTheCommand",
                    {"--simulate", "--device", "5", "reset"},
                    3,
                    "请选择一个设备"},
        FailureCase{"AnotherCommandsOption",
                    {"--simulate", "list", "--verify"},
                    2,
                    "unknown option --verify"},
        FailureCase{"MissingValue",
                    {"--simulate", "flash", "firmware.bin", "--trace"},
                    2,
                    "--trace needs a value"},
        FailureCase{"FlagWithAValue",
                    {"--simulate", "flash", "firmware.bin", "--verify=1"},
                    2,
                    "--verify takes no value"},
        FailureCase{"UnknownShortOption", {"-x", "list"}, 2, "unknown option -x"},
        FailureCase{"RecipeAndAFile",
                    {"--simulate", "flash", "firmware.bin", "--recipe", "r.json"},
                    2,
                    "flash --recipe takes no FILE"},
        FailureCase{"RecipeAndAnAddress",
                    {"--simulate", "watch", "--recipe", "r.json", "--address", "8000"},
                    2,
                    "--address and --recipe exclude each other"},
        FailureCase{"SignatureWithoutARecipe",
                    {"--simulate", "flash", "firmware.bin", "--require-signature", "k.pem"},
                    2,
                    "--require-signature needs --recipe"},
        FailureCase{"SignWithoutAKey", {"recipe", "sign", "r.json"}, 2, "recipe sign needs --key"},
        FailureCase{"RecipeAction", {"recipe", "run", "r.json"}, 2, "recipe takes check or sign"},
        FailureCase{"MissingRecipe",
                    {"--simulate", "recipe", "check", "none.json"},
                    16,
                    "none.json: No such file or directory"}),
    [](const auto& p) { return std::string(p.param.name); });

// The reset goes to the node discovery found, under the camera's claim.
TEST_F(CliTest, ResetReachesTheCameraAtItsOwnNode) {
    // Device index 0 is paired with node 1 and index 1 with node 4, the nodes the list test below
    // also reports.
    for (const auto& [device, node] : {std::pair{"0", "1"}, std::pair{"1", "4"}}) {
        const Result r = Run({"--simulate", "--trace", "trace.txt", "reset", "--device", device});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The reset must be the last request in that camera's trace and must carry that camera's
        // node; the device string is turned back into the camera number that CameraTrace expects.
        EXPECT_EQ(CameraTrace(QString(device).toInt()).last(),
                  QStringLiteral("set node=%1 sel=1 len=1 status=0x00000000 data=76").arg(node));
    }
}

TEST_F(CliTest, ListJsonDescribesBothSimulatedCameras) {
    const Result r = Run({"--simulate", "list", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    // Zero-initialised, so the check after parsing reads a defined value.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    const QJsonArray rows = doc.array();
    // The plain --simulate run has exactly two cameras: one at node 1 running V2.1.3 and one at
    // node 4 running V1.1.0.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["index"].toInt(), 0);
    EXPECT_EQ(rows[0].toObject()["label"].toString(), "Dovrane Sim Camera    VID_1D6B&PID_0102");
    EXPECT_EQ(rows[0].toObject()["node"].toInt(), 1);
    EXPECT_EQ(rows[0].toObject()["version"].toString(), "V2.1.3");
    EXPECT_EQ(rows[1].toObject()["node"].toInt(), 4);
    EXPECT_EQ(rows[1].toObject()["version"].toString(), "V1.1.0");
}

// Checks that hex2bin and pack give the same bytes as the library calls HexToBin and PackFwImage
// on the same input.
TEST_F(CliTest, FileCommandsWriteWhatTheLibraryWrites) {
    ASSERT_EQ(Run({"hex2bin", "firmware.hex", "cli.bin"}).exitCode, 0);
    const QByteArray hex = dir.filePath("firmware.hex").toLocal8Bit();
    const QByteArray lib = dir.filePath("lib.bin").toLocal8Bit();
    ASSERT_EQ(HexToBin(hex.constData(), lib.constData()), 0);
    EXPECT_EQ(Read("cli.bin"), Read("lib.bin"));

    ASSERT_EQ(Run({"pack", "cli.bin", "cli.img"}).exitCode, 0);
    // PackFwImage gets lib.bin as both input and output, so it packs the file in place, and
    // lib.bin then holds the image that cli.img is compared with.
    ASSERT_EQ(PackFwImage(lib.constData(), lib.constData()), 0);
    EXPECT_EQ(Read("cli.img"), Read("lib.bin"));
}

// The version word is read from the binary; for the hex file the command fails and prints nothing
// on stdout.
TEST_F(CliTest, VersionPrintsTheWordOrNothing) {
    Result r = Run({"version", "firmware.bin"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "V2.1.3\n");
    r = Run({"version", "firmware.hex"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(CliTest, ProgressLinesOnAPipeAndHelpAndVersion) {
    Result r = Run({"--simulate", "flash", "firmware.bin", "--verify"});
    ASSERT_EQ(r.exitCode, 0);
    // 98304 bytes is 192 packets of 512; progress goes to stderr, which here is a pipe, so it
    // appears as plain lines.
    EXPECT_TRUE(r.err.contains("write  100% 98304/98304 B")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("verify 100% 98304/98304 B"));
    r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("Exit status"));
    r = Run({"--version"});
    EXPECT_EQ(r.out, "dovrane-cli 2.1.0\n");
}

struct HelpCase {
    const char* command;
    QStringList options;  // its own options, which no other command's help may show
};

// Each command must be named in the global help and have its own help beginning with its usage
// line. Every option listed below must show up in a command's help exactly when that command lists
// it, so an option shared by two commands, such as --json, is expected in both.
TEST_F(CliTest, EachCommandHasItsOwnHelp) {
    const HelpCase cases[] = {{"list", {"--json"}},
                              {"flash",
                               {"--device N", "--address HEX", "--verify", "--reset", "--all",
                                "--only VID:PID", "--json", "--log FILE", "--recipe R"}},
                              {"reset", {"--device N"}},
                              {"recipe", {"--key KEY.pem"}},
                              {"version", {}},
                              {"hex2bin", {}},
                              {"pack", {}}};
    const Result tool = Run({"--help"});
    for (const HelpCase& c : cases) {
        const QString command = QString::fromLatin1(c.command);
        // The name must start a line after two spaces and be followed by a space or a newline, so
        // "flash" is not matched inside another word.
        EXPECT_TRUE(tool.out.contains(QRegularExpression("\\n  " + command + "[ \\n]")))
            << c.command;
        const Result r = Run({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << c.command;
        EXPECT_TRUE(r.out.startsWith("Usage: dovrane-cli [global options] " + command))
            << r.out.toStdString();
        for (const HelpCase& other : cases) {
            for (const QString& option : other.options) {
                // Options are matched with two leading spaces and a trailing space, as the help's
                // option lines are laid out, so a mention in running text does not count.
                EXPECT_EQ(r.out.contains("  " + option + " "), c.options.contains(option))
                    << c.command << " help and " << option.toStdString();
            }
        }
    }
}
