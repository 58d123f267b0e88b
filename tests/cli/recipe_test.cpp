// SPDX-License-Identifier: Apache-2.0
// A line's recipe: each camera kind gets the firmware pinned for it, nothing is sent when the
// recipe or a file it pins is not what it should be, and a signed recipe is taken only with the
// line's key.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/json_lines.h"

namespace {

// The simulated demo kinds: cameras 0 and 2 are kind A (showing V2.1.3), 1 and 3 kind B
// (showing V1.1.0).
constexpr const char* kKindA = "1d6b:0102";
constexpr const char* kKindB = "1d6b:0103";

class RecipeTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        WriteVersion301(dir.filePath("v301.bin"), Read("firmware.bin"));
    }

    // An entry for the kind, pinning the file as it lies in the folder now.
    QJsonObject Entry(const QString& usbId, const QString& file, QJsonObject more = {}) {
        more["match"] =
            QJsonObject{{"vid", usbId.section(':', 0, 0)}, {"pid", usbId.section(':', 1)}};
        more["file"] = file;
        more["sha256"] = Sha256(Read(file));
        return more;
    }

    void WriteRecipe(const QJsonArray& entries, const QJsonObject& policy = {},
                     const QString& name = "r.json") {
        QJsonObject recipe{{"recipe", 1}, {"name", "line 3"}, {"firmware", entries}};
        if (!policy.isEmpty()) {
            recipe["policy"] = policy;
        }
        Write(dir.filePath(name), QJsonDocument(recipe).toJson());
    }

    // Runs openssl in the scratch folder; false when it fails.
    bool OpenSsl(const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start("openssl", args);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }

    // An Ed25519 key pair: NAME.pem, the private key, and NAME.pub.pem.
    void MakeKey(const QString& name) {
        ASSERT_TRUE(OpenSsl({"genpkey", "-algorithm", "ed25519", "-out", name + ".pem"}));
        ASSERT_TRUE(OpenSsl({"pkey", "-in", name + ".pem", "-pubout", "-out", name + ".pub.pem"}));
    }

    QStringList LastLines(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }
};

// Each thing wrong with a recipe or a file it pins ends the run with its status and cause,
// before discovery: nothing reaches any camera.
TEST_F(RecipeTest, WhatCannotBeFollowedIsRefusedBeforeAnyRequest) {
    const QString pin = Sha256(Read("firmware.bin"));
    const QByteArray good = QStringLiteral(
                                "{\"recipe\": 1, \"name\": \"line 3\", \"firmware\": [\n"
                                "  {\"match\": {\"vid\": \"1d6b\", \"pid\": \"0102\"},\n"
                                "   \"file\": \"firmware.bin\", \"sha256\": \"%1\"}]}\n")
                                .arg(pin)
                                .toUtf8();
    const auto with = [&good](const char* from, const char* to) {
        QByteArray text = good;
        return text.replace(from, to);
    };
    QByteArray altered = Read("firmware.bin");
    altered[100] = static_cast<char>(altered[100] ^ 1);
    Write(dir.filePath("altered.bin"), altered);
    QByteArray second = good;
    second.replace("}]}",
                   "}, {\"match\": {\"vid\": \"1D6B\", \"pid\": \"0102\"}, \"file\": "
                   "\"firmware.hex\", \"sha256\": \"" +
                       pin.toLatin1() + "\"}]}");
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.json"));
    struct Case {
        const char* name;
        QByteArray text;  // written to r.json unless the case is a path of its own
        int exitCode;
        const char* cause;
    };
    const Case cases[] = {
        {"misspelt pin", with("\"sha256\"", "\"sha265\""), 16,
         "firmware[0]: unknown field \"sha265\""},
        {"unknown top field", with("\"name\"", "\"title\": 1, \"name\""), 16,
         "unknown field \"title\""},
        {"short digest", with(pin.toLatin1(), pin.left(63).toLatin1()), 16,
         "firmware[0]: \"sha256\" must be 64 hexadecimal digits"},
        {"two entries for a kind", second, 16, "firmware[1]: a second entry for 1d6b:0102"},
        {"broken JSON", with("\"file\":", "\"file\""), 16, "line 3, column"},
        {"another format", with("\"recipe\": 1", "\"recipe\": 2"), 16, "\"recipe\" must be 1"},
        {"policy word", with("]}", "], \"policy\": {\"sameVersion\": \"always\"}}"), 16,
         "policy.sameVersion must be \"skip\" or \"flash\""},
        {"bad version", with("\"file\"", "\"version\": \"3.0\", \"file\""), 16,
         "\"version\" must be a version such as V3.0.1"},
        {"empty", "  \n", 16, "r.json: is empty"},
        {"not UTF-8", "{\"recipe\": 1, \"name\": \"\xff\xfe\"}", 16, "is not UTF-8 text"},
        {"missing file", with("firmware.bin", "gone.bin"), 17, "gone.bin"},
        {"file altered after pinning", with("firmware.bin", "altered.bin"), 17,
         "firmware[0] altered.bin: its SHA-256 is "},
        {"size pin", with("\"file\"", "\"size\": 4096, \"file\""), 17,
         "98304 bytes, the recipe pins 4096"},
        {"version against the file", with("\"file\"", "\"version\": \"V3.0.1\", \"file\""), 17,
         "the file carries V2.1.3, the recipe says V3.0.1"},
    };
    for (const Case& c : cases) {
        Write(dir.filePath("r.json"), c.text);
        const Result r = Run({"--simulate", "--trace", "trace.txt", "flash", "--recipe", "r.json",
                              "--log", "flash.log"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.cause)))
            << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("trace.txt"))) << c.name;
    }
    const Result folder = Run({"--simulate", "flash", "--recipe", "folder.json"});
    EXPECT_EQ(folder.exitCode, 16);
    EXPECT_TRUE(folder.err.contains("folder.json: is a directory")) << folder.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("flash.log")) && !Read("flash.log").isEmpty())
        << "no job, no record";
}

// Four cameras of two kinds on one hub: each camera's memory holds its own kind's firmware, the
// entry's options apply with the command line's added, and every record names the recipe.
TEST_F(RecipeTest, EachCameraOfALineGetsItsOwnKindsFirmware) {
    WriteRecipe({Entry(kKindA, "v301.bin", {{"verify", true}, {"reset", true}}),
                 Entry(kKindB, "firmware.bin")});
    const Result r = Run({"--simulate-cameras", "4", "--trace", "trace.txt", "flash", "--all",
                          "--recipe", "r.json", "--verify", "--log", "flash.log"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("4 of 4 cameras flashed\n")) << r.out.toStdString();
    for (int camera = 0; camera < 4; ++camera) {
        const bool kindA = camera % 2 == 0;
        EXPECT_EQ(WrittenFirmware(CameraTrace(camera)), Read(kindA ? "v301.bin" : "firmware.bin"))
            << camera;
    }
    EXPECT_EQ(r.out.count("came back as V3.0.1"), 2) << r.out.toStdString();
    const QString recipeSha = Sha256(Read("r.json"));
    for (const QJsonObject& record : JsonLines(Read("flash.log"))) {
        const bool kindA = record["vidPid"] == kKindA;
        EXPECT_EQ(record["recipe"], "line 3");
        EXPECT_EQ(record["recipeSha256"], recipeSha);
        EXPECT_EQ(record["recipeEntry"], kindA ? 0 : 1);
        EXPECT_EQ(record["firmwareSha256"], Sha256(Read(kindA ? "v301.bin" : "firmware.bin")));
        EXPECT_EQ(record["verify"], true) << "the command line adds --verify";
        EXPECT_EQ(record["reset"], kindA) << "and takes the entry's reset away from none";
    }
    // The station history holds the same marks.
    const Result history = Run({"history", "--json"});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    const QList<QJsonObject> jobs = JsonLines(history.out.toUtf8());
    ASSERT_EQ(jobs.size(), 4);
    for (const QJsonObject& job : jobs) {
        EXPECT_EQ(job["recipe"], "line 3");
        EXPECT_EQ(job["recipeSha256"], recipeSha);
        EXPECT_EQ(job["recipeEntry"], job["vidPid"] == kKindA ? 0 : 1);
    }
}

// With a reset, the camera must come back showing the entry's version, not only the one its
// file carries: a HEX file carries none, and the recipe names V2.1.4 where the image holds
// V2.1.3.
TEST_F(RecipeTest, ReturnCheckExpectsTheEntrysVersion) {
    WriteRecipe({Entry(kKindA, "firmware.hex", {{"version", "V2.1.4"}, {"reset", true}})});
    const Result r = Run({"--simulate", "flash", "--recipe", "r.json"});
    EXPECT_EQ(r.exitCode, 11) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("came back as V2.1.3, not V2.1.4")) << r.err.toStdString();
    EXPECT_EQ(LastLines(r.out).constLast(), "烧写失败");
    EXPECT_EQ(Run({"--simulate", "flash", "firmware.hex", "--reset"}).exitCode, 0)
        << "without the recipe's version, a HEX file's return is not held to one";
}

// A camera of a kind the recipe names not is passed over, said and recorded as skipped, in a
// watch as in --all; the others are flashed.
TEST_F(RecipeTest, AKindTheRecipeNamesNotIsSkipped) {
    WriteRecipe({Entry(kKindB, "firmware.bin")});
    const Result r = Run({"--simulate-cameras", "2", "--trace", "trace.txt", "watch", "--recipe",
                          "r.json", "--count", "2", "--log", "flash.log"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("skipped  0ms  no firmware for VID_1D6B&PID_0102 in recipe line 3"))
        << r.out.toStdString();
    EXPECT_EQ(CameraTrace(0).filter(" sel=6 ").size(), 0);
    EXPECT_EQ(WrittenFirmware(CameraTrace(1)), Read("firmware.bin"));
    QStringList outcomes;
    for (const QJsonObject& record : JsonLines(Read("flash.log"))) {
        if (record["event"] == "result") {
            outcomes << record["vidPid"].toString() + ":" + record["outcome"].toString();
            EXPECT_EQ(record["recipe"], "line 3");
        }
    }
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{"1d6b:0102:skipped", "1d6b:0103:success"}));
}

// The version policy against the version the camera shows (kind A shows V2.1.3): the same
// version skipped or flashed, a camera already newer refused or flashed, each as the policy
// says; a refusal is the run's failure.
TEST_F(RecipeTest, VersionPolicyDecidesBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        QJsonObject entryMore;
        QJsonObject policy;
        int exitCode;
        const char* verdict;  // the last line on stdout
        const char* outcome;
    };
    const Case cases[] = {
        {"same version skipped",
         {},
         {},
         0,
         "skipped: the camera runs V2.1.3 already, the recipe's version",
         "skipped"},
        {"same version flashed", {}, {{"sameVersion", "flash"}}, 0, "烧写成功", "success"},
        {"newer camera refused",
         {{"version", "V1.0.0"}},
         {},
         19,
         "refused: the camera runs V2.1.3, newer than the recipe's V1.0.0",
         "refused"},
        {"newer camera flashed",
         {{"version", "V1.0.0"}},
         {{"newerCamera", "flash"}},
         0,
         "烧写成功",
         "success"},
    };
    for (const Case& c : cases) {
        QFile::remove(dir.filePath("flash.log"));
        const bool hex = c.entryMore.contains("version");  // a HEX file carries no version
        WriteRecipe({Entry(kKindA, hex ? "firmware.hex" : "firmware.bin", c.entryMore)}, c.policy);
        const Result r = Run({"--simulate", "--trace", "trace.txt", "flash", "--recipe", "r.json",
                              "--log", "flash.log"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(LastLines(r.out).constLast().startsWith(QString::fromUtf8(c.verdict)))
            << c.name << ": " << r.out.toStdString();
        EXPECT_EQ(CameraTrace(0).filter(" sel=6 ").isEmpty(),
                  c.exitCode != 0 || QString(c.outcome) == "skipped")
            << c.name;
        EXPECT_EQ(JsonLines(Read("flash.log")).constLast()["outcome"], c.outcome) << c.name;
    }
    WriteRecipe({Entry(kKindA, "firmware.hex", {{"version", "V1.0.0"}})});
    const Result all = Run({"--simulate", "flash", "--all", "--recipe", "r.json"});
    EXPECT_EQ(all.exitCode, 8) << "a refused camera is a camera not flashed";
    EXPECT_TRUE(
        all.out.contains("refused  0ms  the camera runs V2.1.3, newer than the "
                         "recipe's V1.0.0"))
        << all.out.toStdString();
}

// recipe check says, per camera present, what a run would do and why, and sends nothing a run
// would: no firmware, no reset.
TEST_F(RecipeTest, CheckPrintsThePlanPerCamera) {
    WriteRecipe({Entry(kKindA, "firmware.bin", {{"reset", true}})});
    const Result r =
        Run({"--simulate-cameras", "3", "--trace", "trace.txt", "recipe", "check", "r.json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = LastLines(r.out);
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    EXPECT_EQ(lines[0], "recipe line 3 (SHA-256 " + Sha256(Read("r.json")) + "): sound");
    EXPECT_EQ(lines[1], "entry 0  1d6b:0102  firmware.bin  98304 bytes  V2.1.3  address 0  reset");
    EXPECT_EQ(lines[2],
              "0  Dovrane Sim Camera    VID_1D6B&PID_0102  entry 0 firmware.bin  skip: "
              "the camera runs V2.1.3 already, the recipe's version");
    EXPECT_EQ(lines[3],
              "1  Dovrane Sim Boot Camera    VID_1D6B&PID_0103  no entry  skip: no "
              "firmware for VID_1D6B&PID_0103 in recipe line 3");
    EXPECT_TRUE(lines[4].startsWith("2  Dovrane Sim Camera 3    VID_1D6B&PID_0102  entry 0"));
    for (int camera = 0; camera < 3; ++camera) {
        for (const QString& line : CameraTrace(camera)) {
            EXPECT_FALSE(line.contains(" sel=5 ") || line.contains(" sel=6 ") ||
                         line.contains(" data=76"))
                << camera << ": " << line.toStdString();
        }
    }
    Write(dir.filePath("r.json"), "{}");
    EXPECT_EQ(Run({"--simulate", "recipe", "check", "r.json"}).exitCode, 16);
}

// A signed recipe: taken with the line's public key; refused, with its own status and before
// any request, when unsigned, altered since, signed by another key, or when the signature or a
// key is not what it must be.
TEST_F(RecipeTest, SignatureIsRequiredWhenAKeyIsGiven) {
    MakeKey("line");
    MakeKey("other");
    ASSERT_TRUE(OpenSsl(
        {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec.pem"}));
    ASSERT_TRUE(OpenSsl({"pkey", "-in", "ec.pem", "-pubout", "-out", "ec.pub.pem"}));
    WriteRecipe({Entry(kKindA, "v301.bin")});
    WriteRecipe({Entry(kKindA, "v301.bin")}, {}, "unsigned.json");
    WriteRecipe({Entry(kKindA, "v301.bin")}, {}, "altered.json");
    WriteRecipe({Entry(kKindA, "v301.bin")}, {}, "short.json");
    WriteRecipe({Entry(kKindA, "v301.bin")}, {}, "theirs.json");
    for (const char* name : {"r.json", "altered.json", "short.json"}) {
        const Result signing = Run({"recipe", "sign", name, "--key", "line.pem"});
        ASSERT_EQ(signing.exitCode, 0) << signing.err.toStdString();
        EXPECT_TRUE(signing.out.startsWith(QStringLiteral("signed %1 (SHA-256 ").arg(name)));
    }
    ASSERT_EQ(Run({"recipe", "sign", "theirs.json", "--key", "other.pem"}).exitCode, 0);
    EXPECT_EQ(Read("r.json.sig").size(), 64);
    QByteArray text = Read("altered.json");
    Write(dir.filePath("altered.json"), text.replace("line 3", "line 4"));
    Write(dir.filePath("short.json.sig"), Read("short.json.sig").left(63));

    struct Case {
        const char* recipe;
        const char* key;
        int exitCode;
        const char* cause;
    };
    const Case cases[] = {
        {"r.json", "line.pub.pem", 0, ""},
        {"unsigned.json", "line.pub.pem", 18, "unsigned.json.sig: no signature"},
        {"altered.json", "line.pub.pem", 18, "altered.json.sig: does not verify"},
        {"theirs.json", "line.pub.pem", 18, "theirs.json.sig: does not verify"},
        {"short.json", "line.pub.pem", 18, "63 bytes, not the 64 of an Ed25519 signature"},
        {"r.json", "ec.pub.pem", 18, "ec.pub.pem: not an Ed25519 public key"},
        {"r.json", "line.pem", 18, "line.pem: not an Ed25519 public key"},
    };
    for (const Case& c : cases) {
        const Result check =
            Run({"--simulate", "recipe", "check", c.recipe, "--require-signature", c.key});
        EXPECT_EQ(check.exitCode, c.exitCode)
            << c.recipe << " " << c.key << ": " << check.err.toStdString();
        EXPECT_TRUE(check.err.contains(c.cause)) << c.recipe << ": " << check.err.toStdString();
    }
    // flash takes the same signature, and nothing goes out without it.
    Result flash = Run({"--simulate", "--trace", "trace.txt", "flash", "--recipe", "theirs.json",
                        "--require-signature", "line.pub.pem"});
    EXPECT_EQ(flash.exitCode, 18);
    EXPECT_FALSE(QFile::exists(dir.filePath("trace.txt")));
    flash = Run({"--simulate", "--trace", "trace.txt", "flash", "--recipe", "r.json",
                 "--require-signature", "line.pub.pem"});
    EXPECT_EQ(flash.exitCode, 0) << flash.err.toStdString();
    EXPECT_EQ(WrittenFirmware(CameraTrace(0)), Read("v301.bin"));
    // Only a recipe that can be followed is signed, and only with an Ed25519 private key.
    const Result ecSign = Run({"recipe", "sign", "unsigned.json", "--key", "ec.pem"});
    EXPECT_EQ(ecSign.exitCode, 18);
    EXPECT_TRUE(ecSign.err.contains("ec.pem: not an Ed25519 private key"))
        << ecSign.err.toStdString();
    Write(dir.filePath("broken.json"), "{");
    EXPECT_EQ(Run({"recipe", "sign", "broken.json", "--key", "line.pem"}).exitCode, 16);
    EXPECT_FALSE(QFile::exists(dir.filePath("broken.json.sig")));
}

}  // namespace
