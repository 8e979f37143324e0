/*
 * Checks reading the version resource of prepared DLLs and the comparison that refuses a newer
 * target. Read fills m_fixedInfo, and IsNewerVersion then works on two such objects, the target
 * first and the source second.
 */
#include "engine/FileVersionInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(FileVersionInfo, ReadsTheFixedPart)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Read(ts::HelperPath("ver_5_1_2600_1.dll").c_str()));
    EXPECT_EQ(info.m_fixedInfo.dwFileVersionMS, 0x00050001u);
    // The high word is the build and the low word the revision: 0x0A28 is 2600, so 0x0A280001
    // stands for 2600.1.
    EXPECT_EQ(info.m_fixedInfo.dwFileVersionLS, 0x0A280001u);
    EXPECT_NE(info.m_pData, nullptr);

    CFileVersionInfo none;
    EXPECT_FALSE(none.Read(ts::HelperPath("ver_none.dll").c_str()));
    EXPECT_EQ(none.m_fixedInfo.dwFileVersionMS, 0u);
    EXPECT_EQ(none.m_fixedInfo.dwSignature, 0u);

    CFileVersionInfo missing;
    EXPECT_FALSE(missing.Read("C:\\no\\such.dll"));
}

TEST(FileVersionInfo, NewerTargetIsRefused)
{
    struct Case
    {
        const char* source;
        const char* target;
        BOOL bRefused;
    } cases[] = {
        {"ver_5_1_2600_0.dll", "ver_5_1_2600_1.dll", TRUE},
        {"ver_5_1_2600_0.dll", "ver_5_1_2600_0.dll", FALSE},
        {"ver_5_1_2600_0.dll", "ver_5_0_0_0.dll", FALSE},
        {"ver_none.dll", "ver_1_0_0_0.dll", TRUE},
        {"ver_1_0_0_0.dll", "ver_none.dll", FALSE},
        {"ver_none.dll", "ver_none.dll", FALSE},
        {"ver_1_0_0_0.dll", "ver_2_0_0_0.dll", TRUE},
        // A major version of 0x8000 or more compares as negative, so as older than any other.
        {"ver_1_0_0_0.dll", "ver_32768_0_0_0.dll", FALSE},
        {"ver_32768_0_0_0.dll", "ver_1_0_0_0.dll", TRUE},
    };
    for (const Case& c : cases)
    {
        CFileVersionInfo source, target;
        source.Read(ts::HelperPath(c.source).c_str());
        target.Read(ts::HelperPath(c.target).c_str());
        EXPECT_EQ(IsNewerVersion(target, source), c.bRefused) << c.source << " over " << c.target;
    }
}
