/*
 * Checks the Windows-1252 conversions: all 256 bytes round-tripping through UTF-8 and UTF-16,
 * sample text both ways, characters the code page cannot hold, broken UTF-8, the search for the
 * first character it lacks, and its case rules. Each test calls the free functions directly on
 * literal input and shares no state.
 */
#include <gtest/gtest.h>

#include "platform/cp1252.h"

namespace {

TEST(Cp1252, EveryByteSurvivesTheWayThroughUnicode)
{
    std::string all;
    // All 256 values, including the bytes that have no character in the code page, must come back
    // unchanged from both round trips.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all)), all);
    EXPECT_EQ(platform::Utf16ToCp1252(platform::Cp1252ToUtf16(all)), all);
}

TEST(Cp1252, Conversions)
{
    struct {
        const char* cp;
        const char* utf8;
    } cases[] = {
        {"Gr\xFC\xDF" "e", "Grüße"},
        {"\x80 5", "€ 5"},
        {"\x84zitat\x93", "„zitat“"},
        {"\x8A\x9A\x9F", "ŠšŸ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Cp1252ToUtf8(c.cp), c.utf8);
        EXPECT_EQ(platform::Utf8ToCp1252(c.utf8), c.cp);
    }
    // Characters outside the code page become '?'; broken UTF-8 is kept as bytes.
    EXPECT_EQ(platform::Utf8ToCp1252("a\xE2\x82"), "a\xE2\x82");
    EXPECT_EQ(platform::Utf8ToCp1252("日本"), "??");
    EXPECT_EQ(platform::Utf16ToCp1252(u"\U0001F600x"), "?x");
}

TEST(Cp1252, FirstCharacterTheCodePageLacks)
{
    const struct {
        const char* utf8;
        char32_t lacking;
    } cases[] = {
        {"", 0},
        {"Grüße € „x“ Ÿ", 0},
        {"a → b ⇒", U'→'},
        {"\xE4 broken, then 日", U'日'},
        {"x\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\xC2\x81", 0},  // a C1 control stands for an undefined byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FirstLackingInCp1252(c.utf8), c.lacking) << c.utf8;
}

TEST(Cp1252, CaseRules)
{
    std::string upper, lower;
    using platform::Utf8ToCp1252;
    // 0xFF (ÿ) goes up to 0x9F (Ÿ) and 0x9A (š) to 0x8A (Š), outside the Latin-1 range; ß has no
    // capital in the code page and stays.
    for (char c : Utf8ToCp1252("aäöüzéß") + "\xFF\x9A")
        upper += platform::Cp1252Upper(c);
    EXPECT_EQ(upper, Utf8ToCp1252("AÄÖÜZÉß") + "\x9F\x8A");
    // × (0xD7) sits among the capitals but has no lowercase, so it stays.
    for (char c : Utf8ToCp1252("AÄÖÜZÉ×") + "\x8A")
        lower += platform::Cp1252Lower(c);
    EXPECT_EQ(lower, Utf8ToCp1252("aäöüzé×") + "\x9A");
}

}  // namespace
