// SPDX-License-Identifier: Apache-2.0
#include <vector>

#include <gtest/gtest.h>

#include "prepare/hex_path.h"
#include "prepare/version_label.h"

// A path counts as HEX when its last three characters are hex in any case and at least one
// character comes before them, so xhex and fw_hex pass while hex alone or a trailing space fail;
// the UTF-8 text becomes a QString first, so Chinese characters count as single characters.
TEST(IsHexPathTest, DecidesByTheLastThreeCharactersInAnyCase) {
    struct Case {
        const char* path;  // UTF-8
        bool hex;
    };
    const std::vector<Case> cases = {
        {"C:\\fw\\app.hex", true},
        {"APP.HEX", true},
        {"fw.Hex", true},
        {"fw_hex", true},
        {"xhex", true},
        {"固件.hex", true},
        {"hex", false},
        {"", false},
        {"app.bin", false},
        {"app.hex.bin", false},
        {"app.hex ", false},
        {"app.hexx", false},
        {"a\nhex", true},  // the dot matches any character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHexPath(QString::fromUtf8(c.path)), c.hex) << c.path;
    }
}

// The high byte is the first field and each lower nibble one field, in lower-case hex: 0x1A5F
// gives 1a, 5 and f. Every label must also parse back to its word.
TEST(FormatVersionLabelTest, LowerCaseHexWithoutLeadingZeros) {
    struct Case {
        uint16_t word;
        const char* label;
    };
    const std::vector<Case> cases = {
        {0x0123, "V1.2.3"},  {0x1A5F, "V1a.5.f"}, {0x0000, "V0.0.0"},
        {0xFFFF, "Vff.f.f"}, {0x0100, "V1.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVersionLabel(c.word), QString::fromLatin1(c.label)) << c.word;
        EXPECT_EQ(ParseVersionLabel(QString::fromLatin1(c.label)), c.word) << c.label;
    }
}

// A recipe's version is read back into the word the camera shows; anything else is no version.
TEST(ParseVersionLabelTest, TakesOnlyWhatTheLabelCouldShow) {
    // A lower-case v and upper-case digits are taken; a missing V, only two fields, a second field
    // of two digits, a first field of three, a trailing space or a sign give no version.
    EXPECT_EQ(ParseVersionLabel("v3.0.1"), uint16_t{0x0301});
    EXPECT_EQ(ParseVersionLabel("V1A.5.F"), uint16_t{0x1A5F});
    for (const char* text : {"3.0.1", "V3.0", "V3.0.10", "V100.0.0", "V3.0.1 ", "V-1.0.0", ""}) {
        EXPECT_FALSE(ParseVersionLabel(QString::fromLatin1(text))) << text;
    }
}
