// Paths under C:\windows\system32 given to the executable under test, run from this 32-bit program on Wine's
// 64-bit prefix: whichever executable runs, they mean the real System32 (reached from here as sysnative) and
// never the 32-bit twin in SysWOW64 that WOW64 would put in their place.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ts::Nt;
using ts::Quote;
using ts::Trivalen;

namespace
{
// One name in the three views of the system folder.
struct SystemName
{
    explicit SystemName(const std::string& name)
        : named("C:\\windows\\system32\\" + name), real("C:\\windows\\sysnative\\" + name),
          wow("C:\\windows\\syswow64\\" + name)
    {
    }
    std::string named;
    std::string real;
    std::string wow;
};

std::string Content(const std::string& path)
{
    return ts::Exists(path) ? ts::ReadFile(path) : "<none>";
}

class Wow64 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ts::ClearPendingValues();
        ASSERT_TRUE(ts::Exists("C:\\windows\\syswow64") && ts::Exists("C:\\windows\\sysnative"))
            << "the prefix is not a 64-bit one";
    }
    void TearDown() override
    {
        for (const SystemName& name : m_names)
        {
            ts::RemoveTree(name.real);
            ts::RemoveTree(name.wow);
        }
        ts::ClearPendingValues();
    }

    // A fresh name in the system folder, removed from both halves afterwards.
    SystemName Name(const std::string& suffix)
    {
        m_names.emplace_back("trivalen-wow64-" + std::to_string(GetCurrentProcessId()) + "-" + suffix);
        return m_names.back();
    }

    ts::TempFolder m_temp;
    std::vector<SystemName> m_names;
};
} // namespace

TEST_F(Wow64, OperationsAndTheirTestsActOnTheRealSystemFolder)
{
    struct Case
    {
        const char* pszWhat;
        bool bReplace;
        const char* pszReal;     // what the real file holds before, nullptr for none
        const char* pszWow;      // what the 32-bit twin holds before
        DWORD dwExit;
        const char* pszRealAfter;
    } cases[] = {
        {"delete", false, "real", "wow", 5, "<none>"},
        {"delete of a file that only the real folder has", false, "real", nullptr, 5, "<none>"},
        {"replace", true, "real", "wow", 3, "new"},
        {"replace of a file that only the real folder has", true, "real", nullptr, 3, "new"},
        {"a name that only the 32-bit twin has is missing", false, nullptr, "wow", 1, "<none>"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SystemName name = Name(std::to_string(++n) + ".txt");
        if (c.pszReal)
            ts::WriteFile(name.real, c.pszReal);
        if (c.pszWow)
            ts::WriteFile(name.wow, c.pszWow);
        std::string source = m_temp / "new.txt";
        ts::WriteFile(source, "new");
        std::string args = c.bReplace ? Quote(source) + " " + Quote(name.named) : Quote(name.named);
        EXPECT_EQ(Trivalen(args), c.dwExit) << c.pszWhat;
        EXPECT_EQ(Content(name.real), c.pszRealAfter) << c.pszWhat;
        EXPECT_EQ(Content(name.wow), c.pszWow ? c.pszWow : "<none>") << c.pszWhat << ": the 32-bit twin was touched";
    }

    SystemName moved = Name("moved.txt");
    ts::WriteFile(moved.real, "real");
    EXPECT_EQ(Trivalen(Quote(moved.named) + " " + Quote(m_temp / "moved.txt")), 4u);
    EXPECT_EQ(Content(m_temp / "moved.txt"), "real");
    EXPECT_FALSE(ts::Exists(moved.real));

    SystemName renamed = Name("old.txt"), newName = Name("new.txt");
    ts::WriteFile(renamed.real, "real");
    EXPECT_EQ(Trivalen(Quote(renamed.named) + " " + Quote(newName.named)), 4u);
    EXPECT_EQ(Content(newName.real), "real");
    EXPECT_FALSE(ts::Exists(newName.wow));
    EXPECT_FALSE(ts::Exists(renamed.real));
}

TEST_F(Wow64, FolderDeleteExpandsTheRealFolder)
{
    SystemName folder = Name("folder");
    ts::MakeFolder(folder.real);
    ts::MakeFolder(folder.real + "\\sub");
    ts::WriteFile(folder.real + "\\sub\\real.txt", "real");
    ts::MakeFolder(folder.wow);
    ts::WriteFile(folder.wow + "\\wow.txt", "wow");

    EXPECT_EQ(Trivalen(Quote(folder.named)), 5u);
    EXPECT_FALSE(ts::Exists(folder.real));
    EXPECT_EQ(Content(folder.wow + "\\wow.txt"), "wow");
    EXPECT_FALSE(ts::Exists(folder.wow + "\\sub"));
}

TEST_F(Wow64, VersionsAreReadFromTheRealFile)
{
    // The real target is newer than the source, its 32-bit twin older: only a read of the twin lets it through.
    SystemName target = Name("ver.dll");
    ASSERT_TRUE(CopyFileA(ts::HelperPath("ver_2_0_0_0.dll").c_str(), target.real.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ts::HelperPath("ver_1_0_0_0.dll").c_str(), target.wow.c_str(), FALSE));
    std::string source = m_temp / "source.dll";
    ASSERT_TRUE(CopyFileA(ts::HelperPath("ver_1_0_0_0.dll").c_str(), source.c_str(), FALSE));
    std::string real = ts::ReadFile(target.real), wow = ts::ReadFile(target.wow);

    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(target.named)), 2u);
    EXPECT_EQ(ts::ReadFile(target.real), real);
    EXPECT_EQ(ts::ReadFile(target.wow), wow);
}

TEST_F(Wow64, AHeldRealFileIsRegisteredUnderTheNameTheUserGave)
{
    SystemName target = Name("held.txt");
    ts::WriteFile(target.real, "real");
    std::string source = m_temp / "new.txt";
    ts::WriteFile(source, "new");
    ts::HeldFile hold(target.real);
    ASSERT_TRUE(hold.IsHeld());

    // "!" only if the existence test found the real target: there is no twin.
    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(target.named)), 6u);
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(source), "!" + Nt(target.named)}));
    hold.Release();
    EXPECT_EQ(Content(target.real), "real");
    EXPECT_FALSE(ts::Exists(target.wow));
}

TEST_F(Wow64, PendingOperationsOnRealFilesAreKeptAndRun)
{
    SystemName free = Name("free.txt");
    ts::WriteFile(free.real, "real");
    ts::WritePendingPairs({Nt(free.named), ""});

    EXPECT_EQ(Trivalen("/processlist"), 5u);
    EXPECT_FALSE(ts::Exists(free.real));
}
