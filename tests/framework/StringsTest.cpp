#include "framework/Strings.h"
#include "engine/PathRules.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ts::Ansi;

TEST(Strings, FoldedKeysAreEqualExactlyWhenTheComparisonFindsEqual)
{
    const std::vector<std::string> strings = {
        "C:\\a.txt", "c:\\A.TXT", "C:\\b.txt", "", "a", "A", "ab",
        Ansi(u8"C:\\表\\a.txt"), Ansi(u8"c:\\表\\A.TXT"), Ansi(u8"C:\\衰\\a.txt"), Ansi(u8"C:\\表"),
        // A lead byte with a letter as its trail byte, against the same bytes read as two characters.
        "\x81\x61", "\x81\x41", "x\x81",  "X\x81", Ansi(u8"表"), Ansi(u8"表") + "a", Ansi(u8"表") + "A"};
    for (const std::string& a : strings)
    {
        for (const std::string& b : strings)
        {
            bool bEqual = CompareNoCaseMultiByte(a.c_str(), b.c_str()) == 0;
            EXPECT_EQ(FoldCaseMultiByte(a.c_str()) == FoldCaseMultiByte(b.c_str()), bEqual) << a << " / " << b;
        }
    }
}

TEST(Strings, MultiByteSearchesNeverTakeATrailByteForABackslash)
{
    // Under UTF-8 no byte of a sequence is the backslash's code (framework_base_936 runs this).
    if (GetACP() != 936)
        GTEST_SKIP() << "code page " << GetACP();
    // 0x95 0x5C is one GBK character whose second byte is the backslash's code.
    const char szPath[] = "C:\\dir\\\x95\x5C.txt";
    EXPECT_EQ(FindLastCharMultiByte(szPath, '\\'), szPath + 6);
    const char szList[] = "\x95;x;";
    EXPECT_EQ(FindCharMultiByte(szList, ';'), szList + 3);

    // A lone lead byte before the terminator ends the string; nothing past it is read or compared.
    const char szLone[] = "C:\\a\x95\0C:\\a\x95";
    EXPECT_TRUE(IsSamePath(szLone, "C:\\a\x95"));
    EXPECT_FALSE(IsSamePath(szLone, "C:\\a"));
    EXPECT_FALSE(IsSamePath("C:\\\x95\x5C", "C:\\\x95\x7C"));
    EXPECT_TRUE(IsSamePath("c:\\\x95\x5C" "a", "C:\\\x95\x5C" "A"));
}
