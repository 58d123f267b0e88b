// SPDX-License-Identifier: Apache-2.0
#include "prepare/prepare_fw_image.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QStringList>
#include <QTextCodec>

#include "device/status.h"
#include "image/file_faults.h"
#include "tests/image/image_test_util.h"

#ifdef __unix__
#include <sys/resource.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

// Intel HEX for the boot software: four bytes at 0, two bytes at 0x0008, then end-of-file; the
// unwritten 4..7 become 0xFF, giving the ten bytes of kBootImage.
static const char kBootHex[] = ":0400000001020304F2\n:02000800AABB91\n:00000001FF\n";
static const ByteVector kBootImage = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB};
// A data record, then an extended linear address record (type 04), then end-of-file; every table
// row that uses this text expects it to be refused.
static const char kRefusedHex[] = ":0100000055AA\n:020000040000FA\n:00000001FF\n";
// The failure test fills %1 and %2 with the boot HEX path and the boot binary path through
// QString::arg.
static const char kBootConversion[] = "将hex文件转成bin文件失败\n%1\n%2";
static const char kFirmwareConversion[] = "将hex文件转成bin文件失败。\n文件路径是否正确？\n";
static const char kCopyFailed[] = "拷贝文件失败。\n文件路径是否正确？\n";

// The file helpers take paths in the local 8-bit encoding, so every QString path passes through
// here before reaching them.
static std::string Local(const QString& path) {
    return path.toLocal8Bit().toStdString();
}

class PrepareFwImageTest : public testing::Test {
  protected:
    // Both directories come from the scratch directory's local 8-bit paths and are created up
    // front; unit 1 keeps each segment buffer exactly as long as its data, so the other tests can
    // compare buffers with file bytes directly.
    PrepareFwImageTest()
        : cfgDir_(QString::fromLocal8Bit(scratch_.File("CfgFile").c_str())),
          fwDir_(QString::fromLocal8Bit(scratch_.File("firmware").c_str())) {
        fs::create_directories(Local(cfgDir_));
        fs::create_directories(Local(fwDir_));
        job_.unit = 1;
    }
    // Releases whatever segments the last Prepare left, so a test that stops at a failed assertion
    // still frees its buffers.
    ~PrepareFwImageTest() override { FreeFwBuffers(&job_); }

    QString CfgFile(const QString& name) const { return cfgDir_ + "/" + name; }
    QString FwFile(const QString& name) const { return fwDir_ + "/" + name; }

    // As a job prepares: the firmware read first, then the working files.
    int Prepare(bool boot, const QString& firmwarePath, const QString& address = "8000",
                bool checked = true) {
        std::shared_ptr<const FirmwareFile> firmware;
        if (checked) {
            FirmwareRefusal refusal;
            firmware = LoadFirmware(firmwarePath, &refusal);
            if (!firmware) {
                warnings_ << refusal.warning;
                cause_ = refusal.cause;
                return kEFail;
            }
        }
        const PrepareInputs in{cfgDir_, firmware, address, checked};
        return PrepareFwImage(
            in, boot, job_, [this](const QString& text) { warnings_ << text; }, &cause_);
    }

    // Copies a segment's bytes out of its buffer; the segment must hold a buffer of at least
    // length bytes.
    ByteVector Segment(int index) const {
        const FwSegment& segment = job_.segments[index];
        return ByteVector(segment.buffer, segment.buffer + segment.length);
    }

    ScratchDir scratch_;
    QString cfgDir_;
    QString fwDir_;
    data_info job_{};
    QStringList warnings_;
    QString cause_;
};

// The HEX firmware is converted and packed into CfgFile/mcu.bin for address 0x8000, and that
// packed file is exactly what the segment carries.
TEST_F(PrepareFwImageTest, HexFirmwareBecomesOnePackedSegment) {
    const SparseHex hex = RandomSparseHex(3);
    WriteText(Local(FwFile("fw.hex")), hex.text);
    ASSERT_EQ(Prepare(false, FwFile("fw.hex")), 0);
    EXPECT_TRUE(warnings_.isEmpty());
    ASSERT_EQ(job_.count, 1);
    const FwSegment& segment = job_.segments[0];
    EXPECT_EQ(segment.kind, kSegmentFirmware);
    EXPECT_EQ(segment.address, 0x8000);
    EXPECT_EQ(segment.unit, 1u);
    EXPECT_EQ(Segment(0), ReadBytes(Local(CfgFile("mcu.bin"))));
    EXPECT_EQ(UnpackFwImage(Segment(0)), hex.image);
    EXPECT_EQ(ReadBytes(Local(FwFile("fw.hex"))), ByteVector(hex.text.begin(), hex.text.end()))
        << "the chosen file is only read";
}

// With boot, boot_sw.hex from CfgFile is converted to boot_sw.bin and sent unpacked at address 0,
// ahead of the firmware.
TEST_F(PrepareFwImageTest, BootSegmentComesFirstAsAFlatBinary) {
    WriteText(Local(CfgFile("boot_sw.hex")), kBootHex);
    const SparseHex hex = RandomSparseHex(4);
    WriteText(Local(FwFile("fw.hex")), hex.text);
    ASSERT_EQ(Prepare(true, FwFile("fw.hex")), 0);
    EXPECT_TRUE(warnings_.isEmpty());
    ASSERT_EQ(job_.count, 2);
    EXPECT_EQ(job_.segments[0].kind, kSegmentBoot);
    EXPECT_EQ(job_.segments[0].address, 0);
    EXPECT_EQ(Segment(0), kBootImage);
    EXPECT_EQ(ReadBytes(Local(CfgFile("boot_sw.bin"))), kBootImage);
    EXPECT_EQ(job_.segments[1].kind, kSegmentFirmware);
    EXPECT_EQ(UnpackFwImage(Segment(1)), hex.image);
}

// Bytes that text handling could alter (CR, LF, 0x00, 0xFF) show that a binary firmware reaches
// mcu.bin and the segment unchanged and unpacked.
TEST_F(PrepareFwImageTest, BinaryFirmwareIsTakenByteForByte) {
    const ByteVector firmware = {0x08, 0x10, 0xF7, 0xEF, 0x00, 0x0D, 0x0A, 0xFF};
    WriteBytes(Local(FwFile("fw.bin")), firmware);
    ASSERT_EQ(Prepare(false, FwFile("fw.bin")), 0);
    ASSERT_EQ(job_.count, 1);
    EXPECT_EQ(Segment(0), firmware);
    EXPECT_EQ(ReadBytes(Local(CfgFile("mcu.bin"))), firmware);
    EXPECT_EQ(ReadBytes(Local(FwFile("fw.bin"))), firmware);
}

// IsHexPath looks only at the last three characters, so a name without a dot still goes through
// conversion and packing.
TEST_F(PrepareFwImageTest, HexNameWithoutADotIsConvertedAsHex) {
    WriteText(Local(FwFile("fw_hex")), ":0100000055AA\n:00000001FF\n");
    ASSERT_EQ(Prepare(false, FwFile("fw_hex")), 0);
    EXPECT_EQ(UnpackFwImage(Segment(0)), ByteVector{0x55});
}

// Nine digits, as in 123456789, do not fit in 32 bits and read as 0, while -1 reads as 0xFFFFFFFF.
TEST_F(PrepareFwImageTest, AddressIsReadAsHexadecimal) {
    struct Case {
        const char* text;
        uint32_t address;
    };
    // Up to eight digits reach their address, 0x and all; other text is read as the window
    // always read it, 0 when it is no number.
    const std::vector<Case> cases = {
        {"8000", 0x8000},
        {"1a", 0x1A},
        {"", 0},
        {"xyz", 0},
        {"0x8000", 0x8000},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"80000000", 0x80000000},
        {"-1", 0xFFFFFFFF},
        {"123456789", 0},
    };
    // One byte is enough here; each case prepares again with its own address, and the job is
    // released before the next case.
    WriteBytes(Local(FwFile("fw.bin")), {1});
    for (const Case& c : cases) {
        ASSERT_EQ(Prepare(false, FwFile("fw.bin"), QString::fromLatin1(c.text)), 0);
        EXPECT_EQ(static_cast<uint32_t>(job_.segments[0].address), c.address) << c.text;
        FreeFwBuffers(&job_);
    }
}

// Only the low 16 bits of the unit field count, and 0 there means 1024. The length is the data
// rounded up to whole units and padded with 0x00: 1500 bytes at unit 16 make 94 units, or 1504
// bytes, and 0x10000 has zero low bits, so it gives 1024 and 2048.
TEST_F(PrepareFwImageTest, BuffersAreRoundedUpToTheUnitWithZeros) {
    struct Case {
        uint32_t unitField;
        uint32_t unit;
        int32_t length;
    };
    const std::vector<Case> cases = {
        {1, 1, 1500},        {0, 1024, 2048},       {16, 16, 1504},
        {1500, 1500, 1500},  {0x10000, 1024, 2048},  // low 16 bits 0: like an unset unit
        {0x10010, 16, 1504},
    };
    const ByteVector firmware(1500, 0xAB);
    WriteBytes(Local(FwFile("fw.bin")), firmware);
    for (const Case& c : cases) {
        job_.unit = c.unitField;
        ASSERT_EQ(Prepare(false, FwFile("fw.bin")), 0);
        const FwSegment& segment = job_.segments[0];
        EXPECT_EQ(segment.unit, c.unit) << c.unitField;
        ASSERT_EQ(segment.length, c.length) << c.unitField;
        ByteVector expected = firmware;
        expected.resize(static_cast<size_t>(c.length), 0x00);
        EXPECT_EQ(Segment(0), expected) << c.unitField;
        // Released each round so that the next Prepare starts from an empty job.
        FreeFwBuffers(&job_);
    }
}

// The firmware is read once, its digest that of the bytes read; what cannot be flashed is
// refused with the window's message for its step and a cause that names the file and why.
TEST_F(PrepareFwImageTest, FirmwareIsReadOnceOrRefusedWithItsCause) {
    // The three bytes are read whole into image, with their size and the SHA-256 of exactly those
    // bytes.
    WriteText(Local(FwFile("abc.bin")), "abc");
    FirmwareRefusal refusal;
    const std::shared_ptr<const FirmwareFile> read = LoadFirmware(FwFile("abc.bin"), &refusal);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size, 3);
    EXPECT_EQ(read->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(read->image, QByteArray("abc"));
    EXPECT_FALSE(read->version);

    struct Case {
        const char* name;
        const char* text;  // null: no such file; "/": a folder
        const char* warning;
        const char* cause;  // after the path
    };
    // In these rows the warning depends on the name: .hex paths get kFirmwareConversion and the
    // others kCopyFailed, even when the file is missing.
    const Case cases[] = {
        {"missing.bin", nullptr, kCopyFailed, ": No such file or directory"},
        {"folder.bin", "/", kCopyFailed, ": Is a directory"},
        {"empty.bin", "", kCopyFailed, ": the file is empty"},
        {"missing.hex", nullptr, kFirmwareConversion, ": No such file or directory"},
        {"cut.hex", ":0100000055AA\n", kFirmwareConversion, " line 2: no end-of-file record"},
        {"sum.hex", ":00000001FF\n:0100000055AB\n", kFirmwareConversion,
         " line 2: text after the end-of-file record"},
    };
    for (const Case& c : cases) {
        const QString path = FwFile(c.name);
        // A slash marks a row whose path is made a directory, so the refusal comes from reading a
        // folder.
        if (c.text != nullptr && std::string(c.text) == "/") {
            fs::create_directories(Local(path));
        } else if (c.text != nullptr) {
            WriteText(Local(path), c.text);
        }
        EXPECT_FALSE(LoadFirmware(path, &refusal)) << c.name;
        EXPECT_EQ(refusal.warning, QString::fromUtf8(c.warning)) << c.name;
        EXPECT_EQ(refusal.cause, path + c.cause) << c.name;
    }
    // An empty path is refused with its own warning before any file is touched.
    EXPECT_FALSE(LoadFirmware(QString(), &refusal));
    EXPECT_EQ(refusal.warning, QString::fromUtf8("请输入固件路径"));
}

// A segment may end at 0xFFFFFFFF, never past it, where the device's address would wrap.
TEST_F(PrepareFwImageTest, SegmentRunningPastFourGiBIsRefused) {
    // 0xFFFFFFFE plus two bytes ends exactly at 0xFFFFFFFF and is accepted; at 0xFFFFFFFF the
    // second byte would fall at 0x100000000.
    WriteBytes(Local(FwFile("fw.bin")), {1, 2});
    ASSERT_EQ(Prepare(false, FwFile("fw.bin"), "FFFFFFFE"), 0);
    FreeFwBuffers(&job_);
    // Removing the first run's mcu.bin lets the last check show that the refused run writes none.
    fs::remove(Local(CfgFile("mcu.bin")));
    EXPECT_EQ(Prepare(false, FwFile("fw.bin"), "FFFFFFFF"), kEFail);
    EXPECT_EQ(warnings_, QStringList{QString::fromUtf8("固件地址超出范围")});
    EXPECT_EQ(cause_, "address 0xffffffff: the 2-byte firmware would run past 0xFFFFFFFF");
    EXPECT_EQ(job_.count, 0);
    EXPECT_FALSE(fs::exists(Local(CfgFile("mcu.bin"))));
}

// The configuration directory of a Chinese user name, used by two downloads in a row: the second
// replaces the working files of the first.
TEST_F(PrepareFwImageTest, ChineseNamesWork) {
    const QString name = QString::fromUtf8("固件 版本.hex");
    // Skipped where the local encoding cannot hold the name, since every path goes through
    // toLocal8Bit.
    if (!QTextCodec::codecForLocale()->canEncode(name)) {
        GTEST_SKIP() << "the local 8-bit encoding has no Chinese";
    }
    // Only the configuration directory moves under a Chinese-named folder; the firmware directory
    // stays where the fixture made it.
    cfgDir_ = QString::fromLocal8Bit(scratch_.path().string().c_str()) +
              QString::fromUtf8("/张三/CfgFile");
    fs::create_directories(Local(cfgDir_));
    WriteText(Local(cfgDir_ + QString::fromUtf8("/boot_sw.hex")), kBootHex);
    WriteText(Local(FwFile(name)), ":0100000055AA\n:00000001FF\n");
    ASSERT_EQ(Prepare(true, FwFile(name)), 0);
    ASSERT_EQ(job_.count, 2);
    EXPECT_EQ(Segment(0), kBootImage);
    EXPECT_EQ(UnpackFwImage(Segment(1)), ByteVector{0x55});

    // The second download starts from a released job and copies a binary firmware over the first
    // run's packed mcu.bin.
    FreeFwBuffers(&job_);
    const QString binary = FwFile(QString::fromUtf8("固件.bin"));
    WriteBytes(Local(binary), {0x42});
    ASSERT_EQ(Prepare(true, binary), 0);
    ASSERT_EQ(job_.count, 2);
    EXPECT_EQ(Segment(1), ByteVector{0x42});
    EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join('\n').toStdString();
    // Besides the three working files, the directory must hold working-files.lock, which
    // preparation leaves there.
    EXPECT_EQ(ListDir(Local(cfgDir_)), (std::vector<std::string>{"boot_sw.bin", "boot_sw.hex",
                                                                 "mcu.bin", "working-files.lock"}));
}

TEST_F(PrepareFwImageTest, MessagePathsAreShownAsTheyAre) {
    // The folder name contains %2, which would be replaced if the path went through the message's
    // placeholders; the expected text is built by concatenation, so the path must appear
    // unchanged.
    cfgDir_ = QString::fromLocal8Bit(scratch_.File("Cfg%2File").c_str());
    fs::create_directories(Local(cfgDir_));
    WriteBytes(Local(FwFile("fw.bin")), {1});
    // This folder has no boot_sw.hex, so the boot conversion fails and returns 1.
    EXPECT_EQ(Prepare(true, FwFile("fw.bin")), 1);
    EXPECT_EQ(warnings_, QStringList{QString::fromUtf8("将hex文件转成bin文件失败\n") + cfgDir_ +
                                     "/boot_sw.hex\n" + cfgDir_ + "/boot_sw.bin"});
}

// Every row of the failure table. Each starts with earlier working files in place, which a
// failed step must leave as they were.
struct FailureCase {
    const char* name;
    bool boot;
    const char* bootHex;  // null: no boot_sw.hex
    bool firmwareChecked;
    const char* firmwareName;  // empty: no path entered
    const char* firmwareText;  // null: the file does not exist
    // 1 when the boot step fails, kEFail when the firmware is refused, 0 when the firmware is
    // unchecked.
    int result;
    const char* message;  // UTF-8; the boot conversion message gets both boot file paths
    // The segments the job holds afterwards; 1 only where the boot segment was made.
    int count;
};

// Names the row in failure output instead of dumping its bytes.
static void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

// With boot and an unchecked firmware, the boot segment is kept and 0 is returned; where the
// firmware is refused, Prepare stops before the boot step, so no segment exists even when
// boot_sw.hex is present.
static std::vector<FailureCase> FailureCases() {
    return {
        {"BootHexMissing", true, nullptr, true, "fw.bin", "x", 1, kBootConversion, 0},
        {"BootHexRefused", true, kRefusedHex, true, "fw.bin", "x", 1, kBootConversion, 0},
        {"UncheckedWithBoot", true, kBootHex, false, "fw.bin", "x", 0, "固件复选框未选中", 1},
        {"UncheckedWithoutBoot", false, nullptr, false, "fw.bin", "x", 0, "固件复选框未选中", 0},
        {"EmptyPathWithBoot", true, kBootHex, true, "", nullptr, kEFail, "请输入固件路径", 0},
        {"EmptyPathWithoutBoot", false, nullptr, true, "", nullptr, kEFail, "请输入固件路径", 0},
        {"HexRefusedWithBoot", true, kBootHex, true, "fw.hex", kRefusedHex, kEFail,
         kFirmwareConversion, 0},
        {"HexMissing", false, nullptr, true, "fw.HEX", nullptr, kEFail, kFirmwareConversion, 0},
        {"BinaryMissingWithBoot", true, kBootHex, true, "fw.bin", nullptr, kEFail, kCopyFailed, 0},
    };
}

class PrepareFailureTest : public PrepareFwImageTest,
                           public testing::WithParamInterface<FailureCase> {};

TEST_P(PrepareFailureTest, ShowsItsMessageAndLeavesTheJobAsTold) {
    const FailureCase& c = GetParam();
    // Earlier working files with other content show whether a failed step overwrote them.
    const ByteVector earlier = {0xE0, 0xE1};
    WriteBytes(Local(CfgFile("mcu.bin")), earlier);
    WriteBytes(Local(CfgFile("boot_sw.bin")), earlier);
    if (c.bootHex != nullptr) {
        WriteText(Local(CfgFile("boot_sw.hex")), c.bootHex);
    }
    // An empty name stands for an empty path field, so Prepare receives an empty QString.
    const QString firmwarePath = *c.firmwareName ? FwFile(c.firmwareName) : QString();
    if (c.firmwareText != nullptr) {
        WriteText(Local(firmwarePath), c.firmwareText);
    }

    EXPECT_EQ(Prepare(c.boot, firmwarePath, "8000", c.firmwareChecked), c.result);

    QString message = QString::fromUtf8(c.message);
    // Only the boot conversion message has placeholders; comparing by content picks it out.
    if (std::string(c.message) == kBootConversion) {
        message = message.arg(CfgFile("boot_sw.hex"), CfgFile("boot_sw.bin"));
    }
    EXPECT_EQ(warnings_, QStringList{message});
    ASSERT_EQ(job_.count, c.count);
    // Every segment below count holds a buffer and none at or above it does.
    for (int i = 0; i < kMaxSegments; ++i) {
        EXPECT_EQ(job_.segments[i].buffer == nullptr, i >= c.count) << "segment " << i;
    }
    if (c.count == 1) {
        EXPECT_EQ(job_.segments[0].kind, kSegmentBoot);
        EXPECT_EQ(Segment(0), kBootImage);
    }
    // mcu.bin must keep its earlier bytes on every row, and boot_sw.bin must keep them only where
    // the boot step itself failed.
    EXPECT_EQ(ReadBytes(Local(CfgFile("mcu.bin"))), earlier);
    if (c.result == 1) {
        EXPECT_EQ(ReadBytes(Local(CfgFile("boot_sw.bin"))), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PrepareFailureTest, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<FailureCase>& row) {
                             return std::string(row.param.name);
                         });

// Failures of reading a produced working file, which no real file can be made to show on
// demand; the file helpers' fault seam makes that one step fail.
struct FaultCase {
    const char* name;
    FileFault fault;
    const char* file;  // the working file whose reading fails
    int result;
    const char* message;  // UTF-8; %1 stands for the working file's path
};

static void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

class PrepareFaultTest : public PrepareFwImageTest, public testing::WithParamInterface<FaultCase> {
  protected:
    // Disarming in the destructor keeps a fault that was never reached from firing in a later
    // test.
    ~PrepareFaultTest() override { DisarmFileFault(); }
};

TEST_P(PrepareFaultTest, ShowsItsMessageAndReleasesEverySegment) {
    const FaultCase& c = GetParam();
    WriteText(Local(CfgFile("boot_sw.hex")), kBootHex);
    WriteBytes(Local(FwFile("fw.bin")), {1, 2, 3});
    // Only reading the named working file is made to fail; boot_sw.hex and fw.bin are real files
    // that convert and copy normally.
    ArmFileFault(c.fault, std::string("/") + c.file);

    EXPECT_EQ(Prepare(true, FwFile("fw.bin")), c.result);

    QString message = QString::fromUtf8(c.message);
    if (message.contains("%1")) {
        message = message.arg(CfgFile(c.file));
    }
    EXPECT_EQ(warnings_, QStringList{message});
    // A fault on mcu.bin comes after the boot segment was made, and that segment must be released
    // too.
    EXPECT_EQ(job_.count, 0);
    for (int i = 0; i < kMaxSegments; ++i) {
        EXPECT_EQ(job_.segments[i].buffer, nullptr) << "segment " << i;
    }
    // TakeFileFault returning false shows that Prepare already used up the armed fault.
    EXPECT_FALSE(TakeFileFault(c.fault, CfgFile(c.file).toLocal8Bit().constData()))
        << "the fault was reached";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrepareFaultTest,
    testing::Values(FaultCase{"BootBinaryCannotBeOpened", FileFault::kOpen, "boot_sw.bin", 1,
                              "打开配置文件失败\n%1"},
                    FaultCase{"NoMemoryForTheBootSegment", FileFault::kNoMemory, "boot_sw.bin", 1,
                              "申请内存失败"},
                    FaultCase{"FirmwareCannotBeOpened", FileFault::kOpen, "mcu.bin", kEFail,
                              "打开固件文件失败\n%1"},
                    FaultCase{"NoMemoryForTheFirmwareSegment", FileFault::kNoMemory, "mcu.bin",
                              kEFail, "申请内存失败"}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

#ifdef __unix__
// A packed image that cannot be written stops the flow.
TEST_F(PrepareFwImageTest, PackFailureStopsTheFlow) {
    WriteText(Local(CfgFile("boot_sw.hex")), kBootHex);
    std::string hex;
    // 256 records of 16 bytes fill 0..4095, each record with its own index as the byte value,
    // making a 4096-byte binary.
    for (uint16_t at = 0; at < 4096; at += 16) {
        hex += HexRecord(0x00, at, ByteVector(16, static_cast<uint8_t>(at >> 4)));
    }
    hex += HexRecord(0x01, 0, {});
    WriteText(Local(FwFile("fw.hex")), hex);
    // The limit holds only around Prepare and is restored right after it, so the test's own file
    // reads and later tests are not limited; ignoring SIGXFSZ makes the oversized write fail with
    // EFBIG instead of ending the process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 4100;  // the 4096-byte binary fits, its 4119-byte packed image does not
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    const int result = Prepare(true, FwFile("fw.hex"));

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, kEFail);
    EXPECT_EQ(warnings_, QStringList{QString::fromUtf8(kFirmwareConversion)});
    // File too large is the system's text for EFBIG.
    EXPECT_EQ(cause_, CfgFile("mcu.bin") + ": File too large");
    // The failed pack leaves no segments, not even segment 0, which the boot step fills.
    EXPECT_EQ(job_.count, 0);
    EXPECT_EQ(job_.segments[0].buffer, nullptr);
    EXPECT_FALSE(fs::exists(Local(CfgFile("mcu.bin"))))
        << "nothing but the packed image goes there";
}
#endif
