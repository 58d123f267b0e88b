// SPDX-License-Identifier: Apache-2.0
#include "image/hex_to_bin.h"

#include "image/file_error.h"

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/image/image_test_util.h"

namespace fs = std::filesystem;

// The two characters are combined as high digit and low digit, whatever their case.
TEST(HexPairToByteTest, DecodesDigitsInEitherCaseAndKeepsOtherCodes) {
    struct Case {
        char high, low;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {'0', '0', 0x00},    {'9', '9', 0x99}, {'A', 'f', 0xAF}, {'f', 'F', 0xFF},
        {'7', 'a', 0x7A},    {'G', '0', 0x70},  // 'G' is 0x47: (0x47 << 4) truncates to 0x70
        {'0', 'G', 0x47},    {'1', ':', 0x3A},  // 0x10 | 0x3A
        {'\xC3', '1', 0x31},                    // a byte above 0x7F counts as its unsigned code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexPairToByte(c.high, c.low), c.expected) << c.high << c.low;
    }
}

// One row of the parameterised HexToBin test.
struct HexCase {
    const char* name;
    std::string text;
    int expectedResult;
    ByteVector expectedImage;  // checked on success only
};

// Names the row in failure output instead of dumping its bytes.
static void PrintTo(const HexCase& row, std::ostream* out) {
    *out << row.name;
}

// The output image starts at address 0, and gaps are filled with 0xFF; a record at 0x10 therefore
// comes after 16 bytes of 0xFF.
static ByteVector FfThen(size_t count, ByteVector tail) {
    ByteVector image(count, 0xFF);
    image.insert(image.end(), tail.begin(), tail.end());
    return image;
}

// A line's checksum brings the sum of its bytes to 0 modulo 256. For ":0100000055AA",
// 01+00+00+00+55 = 0x56, and 0x56+0xAA = 0x100. Two bytes at 0xFFFF would need address 0x10000, so
// that line is refused. Type 02 and 04 records are refused even with a zero address, while types
// 03, 05 and 09 are skipped.
static std::vector<HexCase> HexCases() {
    const std::string end = ":00000001FF\n";
    return {
        {"data then end", ":0100000055AA\n" + end, 0, {0x55}},
        {"address 0x10", ":020010001234A8\n" + end, 0, FfThen(16, {0x12, 0x34})},
        {"last address", ":01FFFF00778A\n" + end, 0, FfThen(0xFFFF, {0x77})},
        {"crosses 0xFFFF", ":02FFFF00778801\n" + end, -1, {}},
        {"extended linear after data", ":0100000055AA\n:020000040000FA\n" + end, -1, {}},
        {"extended segment", ":020000021000EC\n:0100000055AA\n" + end, -1, {}},
        {"start records ignored",
         ":0400000300000000F9\n:040000050000CD002A\n:0100010011ED\n" + end,
         0,
         {0xFF, 0x11}},
        {"lower case, CRLF, no line end at the end",
         ":02000000abcd86\r\n:00000001ff",
         0,
         {0xAB, 0xCD}},
        {"later record wins", ":020000001122CB\n:0100010033CB\n" + end, 0, {0x11, 0x33}},
        {"empty data record", ":00F0000010\n:0100000001FE\n" + end, 0, {0x01}},
        {"unknown type ignored", ":01000009AB4B\n:0100000001FE\n" + end, 0, {0x01}},
        {"blank lines", "\n:0100000055AA\n\r\n" + end + "\n\n", 0, {0x55}},
        // What a camera must never be given, however the file was damaged.
        {"no data record", end, -1, {}},
        {"empty input", "", -1, {}},
        {"wrong checksum", ":02000000abcd00\n" + end, -1, {}},
        {"data after end of file", end + ":0100020042BB\n", -1, {}},
        {"text after end of file", end + "EOF\n", -1, {}},
        {"stray text between records", "junk\n:0100000001FE\n" + end, -1, {}},
        {"comment after a record", ":0100000001FE ; note\r\n" + end, -1, {}},
        {"no end of file record", ":0100000055AA\n", -1, {}},
        {"header cut short", ":0100000055AA\n:010000", -1, {}},
        {"lone colon at the end", ":0100000055AA\n:", -1, {}},
        {"data cut short", ":0400000011223", -1, {}},
        {"checksum missing", ":0100000055\n" + end, -1, {}},
        {"byte count too large", ":0200000055A9\n" + end, -1, {}},
        {"not a digit", ":01000000G5AA\n" + end, -1, {}},
    };
}

class HexToBinCaseTest : public testing::TestWithParam<HexCase> {};

// A refused input must not create out.bin.
TEST_P(HexToBinCaseTest, ConvertsOrRefuses) {
    const HexCase& c = GetParam();
    ScratchDir dir;
    WriteText(dir.File("in.hex"), c.text);
    EXPECT_EQ(HexToBin(dir.File("in.hex").c_str(), dir.File("out.bin").c_str()), c.expectedResult);
    if (c.expectedResult == 0) {
        EXPECT_EQ(ReadBytes(dir.File("out.bin")), c.expectedImage);
    } else {
        EXPECT_FALSE(fs::exists(dir.File("out.bin"))) << "a refused input writes no output";
    }
}

// Row names become test names, which gtest allows only alphanumerics and underscores in, so every
// other character is replaced. The cast to unsigned char keeps isalnum defined for bytes above
// 0x7F.
INSTANTIATE_TEST_SUITE_P(Records, HexToBinCaseTest, testing::ValuesIn(HexCases()),
                         [](const testing::TestParamInfo<HexCase>& row) {
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The seeds are fixed, so any failing seed reproduces; the seed is printed with each failure.
TEST(HexToBinTest, RandomSparseImagesConvertBack) {
    ScratchDir dir;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const SparseHex hex = RandomSparseHex(seed);
        WriteText(dir.File("in.hex"), hex.text);
        ASSERT_EQ(HexToBin(dir.File("in.hex").c_str(), dir.File("out.bin").c_str()), 0)
            << "seed " << seed;
        EXPECT_EQ(ReadBytes(dir.File("out.bin")), hex.image) << "seed " << seed;
    }
}

// The cause names the line and the problem, as the command line shows it.
TEST(HexToBinTest, RefusalNamesTheLineAndTheProblem) {
    struct Case {
        std::string text;
        std::string problem;
    };
    const std::string end = ":00000001FF\n";
    const std::vector<Case> cases = {
        {":0100000055AA\n:0100000055AB\n" + end, "line 2: wrong checksum"},
        {":0100000055AA\n:010000055AA\n" + end, "line 2: odd number of digits"},
        {":0300000055AA\n" + end, "line 1: byte count 3 disagrees with the line's 1 data bytes"},
        {":0100000055AA\r\n\r\n:01000000x5AA\n" + end, "line 3: 'x' is not a hexadecimal digit"},
        {":0100000055AA\n  \n" + end, "line 2: text outside a record"},
        {":0100000055AA\n:0100000055AA\n", "line 3: no end-of-file record"},
        {":0100000055AA\n:0100000055AA", "line 3: no end-of-file record"},
        {end + "\n:0100000055AA\n", "line 3: text after the end-of-file record"},
        {end, "no data record"},
        {":020000040000FA\n" + end,
         "line 1: an extended address record (type 04): only 16-bit addresses are taken"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        WriteText(dir.File("in.hex"), c.text);
        EXPECT_EQ(HexToBin(dir.File("in.hex").c_str(), dir.File("out.bin").c_str()), -1) << c.text;
        // The expected cause is the input path followed by a space and the problem when the
        // problem starts with "line", or followed by ": " otherwise. The rfind at position 0 is a
        // prefix test.
        EXPECT_EQ(LastFileError(),
                  dir.File("in.hex") + (c.problem.rfind("line", 0) == 0 ? " " : ": ") + c.problem)
            << c.text;
    }
}

// The input fails on its type 04 record after valid data, yet the out.bin written earlier keeps
// its bytes.
TEST(HexToBinTest, RefusalLeavesAnEarlierOutputAsItWas) {
    ScratchDir dir;
    WriteText(dir.File("in.hex"), ":0100000055AA\n:020000040000FA\n");
    WriteBytes(dir.File("out.bin"), {1, 2, 3});
    EXPECT_EQ(HexToBin(dir.File("in.hex").c_str(), dir.File("out.bin").c_str()), -1);
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), (ByteVector{1, 2, 3}));
}

// Every call gives -1, including null paths, and the listing shows no output or temporary file was
// created.
TEST(HexToBinTest, UnreadableInputOrUnwritableOutputFails) {
    ScratchDir dir;
    WriteText(dir.File("in.hex"), ":0100000055AA\n:00000001FF\n");
    fs::create_directory(dir.File("folder"));
    EXPECT_EQ(HexToBin(dir.File("missing.hex").c_str(), dir.File("out.bin").c_str()), -1);
    EXPECT_EQ(HexToBin(dir.File("folder").c_str(), dir.File("out.bin").c_str()), -1);
    EXPECT_EQ(HexToBin(dir.File("in.hex").c_str(), dir.File("folder").c_str()), -1);
    EXPECT_EQ(HexToBin(dir.File("in.hex").c_str(), dir.File("no/such/dir/out.bin").c_str()), -1);
    EXPECT_EQ(HexToBin(nullptr, dir.File("out.bin").c_str()), -1);
    EXPECT_EQ(HexToBin(dir.File("in.hex").c_str(), nullptr), -1);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"folder", "in.hex"}));
}

// Twelve 40-character folders make binPath longer than 500 characters, well past the 260 of
// Windows' classic MAX_PATH; the ASSERT_GT makes sure the test really goes that deep.
TEST(HexToBinTest, LongAndChinesePathsWork) {
    ScratchDir dir;
    fs::path deep = dir.path();
    for (int i = 0; i < 12; ++i) {
        deep /= std::string(40, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    const std::string hexPath =
        LocalPath(deep / fs::u8path(PickName("固件 版本.hex", "Firmwäre €.hex")));
    const std::string binPath = LocalPath(deep / fs::u8path(PickName("输出.bin", "Ausgabe ö.bin")));
    ASSERT_GT(binPath.size(), 500u);
    WriteText(hexPath, ":0100000055AA\n:00000001FF\n");
    ASSERT_EQ(HexToBin(hexPath.c_str(), binPath.c_str()), 0);
    EXPECT_EQ(ReadBytes(binPath), ByteVector{0x55});
}

// A 2 GiB input is refused with kFileTooLarge, and no output file is created.
TEST(HexToBinTest, InputOf2GiBIsRefused) {
    ScratchDir dir;
    WriteText(dir.File("huge.hex"), ":0100000055AA\n");
    fs::resize_file(dir.File("huge.hex"), uint64_t{1} << 31);  // sparse: costs no disk
    EXPECT_EQ(HexToBin(dir.File("huge.hex").c_str(), dir.File("out.bin").c_str()), kFileTooLarge);
    EXPECT_FALSE(fs::exists(dir.File("out.bin")));
}
