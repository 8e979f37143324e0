/*
 * Checks how a command line is cut into arguments and how those arguments set the switches and
 * paths in CAppCommandLineInfo. The splitter is tested alone, against tables of lines. The other
 * tests go through Parse, which returns a freshly filled object per case, so no case sees flags or
 * paths left by another.
 */
#include "app/AppCommandLineInfo.h"
#include "framework/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, SplitsLikeTheCRuntime)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"prog.exe", {"prog.exe"}},
        {"\"C:\\Program Files\\t.exe\" a  b", {"C:\\Program Files\\t.exe", "a", "b"}},
        {"t \"C:\\a b\\c.txt\" /reboot", {"t", "C:\\a b\\c.txt", "/reboot"}},
        {"t \"\" b", {"t", "", "b"}},
        {"t a\\\\\"b c\"", {"t", "a\\b c"}},
        {"t a\\\"b", {"t", "a\"b"}},
        {"t C:\\dir\\ x", {"t", "C:\\dir\\", "x"}},
        {"t \"C:\\dir\\\\\" x", {"t", "C:\\dir\\", "x"}},
        {"t\ta\t", {"t", "a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

namespace
{
CAppCommandLineInfo Parse(const std::string& arguments)
{
    CAppCommandLineInfo info;
    // The program name comes first because the first token is not taken as a parameter; without
    // it, "a b" would lose its source.
    ParseCommandLine(info, ("trivalen.exe " + arguments).c_str());
    return info;
}
} // namespace

// Case is ignored and only the shorter of switch and name is compared: /rebo and /REBOOTNOW both
// match, /rx differs at its second letter. A bare / fits every name and counts as reboot.
TEST(CommandLine, SwitchesMatchByTheirLeadingBytes)
{
    struct Case
    {
        const char* arguments;
        BOOL bReboot, bDowngrade, bProcessList;
    } cases[] = {
        {"/reboot", 1, 0, 0},   {"/REBOOTNOW", 1, 0, 0}, {"/rebo", 1, 0, 0},   {"-REB", 1, 0, 0},
        {"/r", 1, 0, 0},        {"/", 1, 0, 0},          {"-", 1, 0, 0},       {"/down", 0, 1, 0},
        {"-Downgrade", 0, 1, 0}, {"/d", 0, 1, 0},        {"/proc", 0, 0, 1},   {"/PROCESSLISTS", 0, 0, 1},
        {"/x", 0, 0, 0},        {"/rx", 0, 0, 0},        {"/p /d /r", 1, 1, 1}, {"/reboots /downgrades", 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        CAppCommandLineInfo info = Parse(c.arguments);
        EXPECT_EQ(info.m_bReboot, c.bReboot) << c.arguments;
        EXPECT_EQ(info.m_bDowngrade, c.bDowngrade) << c.arguments;
        EXPECT_EQ(info.m_bProcessList, c.bProcessList) << c.arguments;
        EXPECT_EQ(info.m_strSource, "") << c.arguments;
    }
}

TEST(CommandLine, HelpIsAskedForByAWholeHelpSwitchAnywhere)
{
    struct Case
    {
        const char* arguments;
        BOOL bHelp;
    } cases[] = {
        {"/?", 1},     {"-?", 1},        {"/h", 1},     {"-H", 1},     {"/help", 1},  {"/HeLp", 1},
        {"--help", 1}, {"--HELP", 1},    {"a /? b", 1}, {"a b -h", 1}, {"/helpme", 0}, {"/he", 0},
        {"-?x", 0},    {"---help", 0},   {"?", 0},      {"help", 0},   {"/x", 0},     {"/", 0},
    };
    for (const Case& c : cases)
    {
        CAppCommandLineInfo info = Parse(c.arguments);
        EXPECT_EQ(info.m_bHelp, c.bHelp) << c.arguments;
        // m_bReboot is left out because the bare / in the table sets it.
        EXPECT_FALSE(info.m_bDowngrade || info.m_bProcessList) << c.arguments;
    }
}

// A third path overwrites the target, and an empty first one leaves the source still to be filled,
// so "" b gives source b.
TEST(CommandLine, PlainParametersFillSourceThenTarget)
{
    struct Case
    {
        const char* arguments;
        const char* source;
        const char* target;
    } cases[] = {
        {"a", "a", ""},
        {"a b", "a", "b"},
        {"a b c", "a", "c"},
        {"\"\" b", "b", ""},
        {"/downgrade \"C:\\x y\\f.dll\" /r C:\\t", "C:\\x y\\f.dll", "C:\\t"},
    };
    for (const Case& c : cases)
    {
        CAppCommandLineInfo info = Parse(c.arguments);
        EXPECT_EQ(info.m_strSource, c.source) << c.arguments;
        EXPECT_EQ(info.m_strTarget, c.target) << c.arguments;
    }
}

TEST(CommandLine, LongCommandLineIsTakenWhole)
{
    std::string path = "C:\\" + std::string(30000, 'p');
    // The switch after the 30003-character path shows that parsing reaches the end.
    CAppCommandLineInfo info = Parse("\"" + path + "\" /proc");
    EXPECT_EQ(info.m_strSource, path);
    EXPECT_TRUE(info.m_bProcessList);
}
