/*
 * Checks, against the running system itself, which Windows line is reported, how an error code
 * becomes text and where system files are looked for; the tests share no state and may run in any
 * order.
 */
#include "engine/SystemInfo.h"
#include "engine/FileIdentity.h"
#include "engine/PathRules.h"

#include <gtest/gtest.h>

#include <string>

TEST(SystemInfo, DefaultPrefixIsOfTheNtLine)
{
    EXPECT_TRUE(IsWindowsNT());
}

TEST(SystemInfo, SystemErrorTextIsOneLineOrEmpty)
{
    std::string text = GetSystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // A code without a message text yields an empty string.
    EXPECT_EQ(GetSystemErrorText(0x2000FFFF), "");
}

TEST(SystemInfo, SystemFilePathPointsIntoTheSystemFolder)
{
    std::string path = GetSystemFilePath("sfc.dll");
    char szSystem[MAX_PATH];
    GetSystemDirectoryA(szSystem, MAX_PATH);
    EXPECT_TRUE(IsSamePath(path.c_str(), (std::string(szSystem) + "\\sfc.dll").c_str())) << path;
    EXPECT_TRUE(IsExistingFile(path.c_str()));
}
