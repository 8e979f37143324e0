// The two languages of trivalen.exe's resources: every text in both, the same controls and commands in both,
// English that any code page shows, English dialogs wide enough for their texts, the loader that picks a language,
// the manifests' DPI settings as the system reads them, and the version block of each executable.
#include "framework/App.h"
#include "framework/Menu.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFit.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Full identifiers, sublanguage included: the lookups below ask for exactly these two, and the
// sets of languages are compared with them.
const LANGID kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

const char* LanguageName(LANGID wLanguage)
{
    return wLanguage == kChinese ? "Chinese" : wLanguage == kEnglish ? "English" : "other";
}

// trivalen.exe's resources, mapped as data.
class ProgramResources
{
public:
    // Mapped as data, the program runs no code here, and the handle serves for resource functions
    // only. A failed load leaves null, which SetUp of the fixture reports.
    ProgramResources() { m_hModule = LoadLibraryExA(ts::TrivalenExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); }
    ~ProgramResources()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    // A copy would free the same module twice.
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    // Pointers that FindResourceData returns lie inside this mapping, so they are good only while
    // the object lives.
    HMODULE m_hModule = nullptr;
};

// Called once for each resource of a type, with the caller's vector in lParam. Resources with a
// name instead of a number are skipped; TRUE asks for the next one.
BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR pszName, LONG_PTR lParam)
{
    if (IS_INTRESOURCE(pszName))
        reinterpret_cast<std::vector<UINT>*>(lParam)->push_back(static_cast<UINT>(LOWORD(pszName)));
    return TRUE;
}

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD wLanguage, LONG_PTR lParam)
{
    reinterpret_cast<std::set<LANGID>*>(lParam)->insert(wLanguage);
    return TRUE;
}

// For RT_STRING these are the numbers of blocks of sixteen texts, not of single strings.
std::vector<UINT> ResourceIds(HMODULE hModule, LPCSTR pszType)
{
    std::vector<UINT> ids;
    EnumResourceNamesA(hModule, pszType, AddName, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

// Empty when the module has no such resource, so a comparison with the expected pair of languages
// fails then too.
std::set<LANGID> Languages(HMODULE hModule, LPCSTR pszType, UINT nId)
{
    std::set<LANGID> languages;
    EnumResourceLanguagesA(hModule, pszType, MAKEINTRESOURCEA(nId), AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// The texts of one string-table block by their numbers, as UTF-16.
std::map<UINT, std::wstring> BlockTexts(HMODULE hModule, UINT nBlock, LANGID wLanguage)
{
    std::map<UINT, std::wstring> texts;
    DWORD cbBlock = 0;
    // A block missing in this language gives an empty map, which the tests see as missing texts.
    const WCHAR* p = static_cast<const WCHAR*>(FindResourceData(hModule, RT_STRING, nBlock, wLanguage, &cbBlock));
    if (p == nullptr)
        return texts;
    // The size comes in bytes, while the block is read in UTF-16 units.
    const WCHAR* pEnd = p + cbBlock / sizeof(WCHAR);
    // A block is sixteen entries in a row, each a length followed by that many characters without
    // a closing zero.
    for (UINT i = 0; i < 16 && p < pEnd; ++i)
    {
        // Length 0 marks a number without a text, which stays out of the map. Blocks count from 1,
        // so entry 3 of block 5 is string (5 - 1) * 16 + 3 = 67.
        if (*p != 0)
            texts[(nBlock - 1) * 16 + i] = std::wstring(p + 1, *p);
        // One unit for the length and then the characters; an empty entry moves on by one.
        p += 1 + *p;
    }
    return texts;
}

// Accepts printable characters, line feed and tab; a carriage return counts as not ASCII.
bool IsAscii(const std::wstring& text)
{
    for (wchar_t c : text)
    {
        if (c > 0x7E || (c < 0x20 && c != L'\n' && c != L'\t'))
            return false;
    }
    return true;
}

// Puts one character for each UTF-16 unit, so positions of '&' and tab stay as they were; anything
// outside ASCII becomes a question mark.
std::string Narrow(const std::wstring& text)
{
    std::string s;
    for (wchar_t c : text)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// A dialog made from one language's template, hidden, with a procedure that does nothing.
class TemplateDialog
{
public:
    // The system makes no dialog if a control's class is not registered, so the common controls
    // must be initialised first. A missing template or a failed creation leaves m_hWnd null, which
    // the tests check.
    TemplateDialog(HMODULE hModule, UINT nId, LANGID wLanguage)
    {
        const void* pTemplate = FindResourceData(hModule, RT_DIALOG, nId, wLanguage);
        if (pTemplate != nullptr)
            m_hWnd = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), static_cast<LPCDLGTEMPLATEA>(pTemplate),
                                                nullptr, Proc, 0);
    }
    ~TemplateDialog()
    {
        if (m_hWnd != nullptr)
            DestroyWindow(m_hWnd);
    }
    TemplateDialog(const TemplateDialog&) = delete;
    TemplateDialog& operator=(const TemplateDialog&) = delete;

    // The siblings come in the order of the template, so the same index in two languages is meant
    // to be the same control.
    std::vector<HWND> Controls() const
    {
        std::vector<HWND> controls;
        for (HWND h = GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            controls.push_back(h);
        return controls;
    }

    HWND m_hWnd = nullptr;

private:
    // Nonzero for WM_INITDIALOG lets the system set the focus itself; zero for the rest leaves
    // each message to the default handling.
    static INT_PTR CALLBACK Proc(HWND, UINT uMsg, WPARAM, LPARAM) { return uMsg == WM_INITDIALOG; }
};

using gui::WindowClass;
using gui::WindowText;

// As UTF-16, so that a character outside the code page cannot hide behind a question mark.
std::wstring WideWindowText(HWND hWnd)
{
    wchar_t sz[512] = L"";
    GetWindowTextW(hWnd, sz, 512);
    return sz;
}

// One control as the two languages must share it: number, class and style.
std::string Describe(HWND hControl)
{
    // Position and size are left out on purpose, since the languages may lay out their controls
    // differently. The number is written before std::hex takes effect, so it stays decimal.
    std::ostringstream os;
    os << GetDlgCtrlID(hControl) << ' ' << WindowClass(hControl) << std::hex << " style 0x"
       << GetWindowLongA(hControl, GWL_STYLE);
    return os.str();
}

// The letter after a single '&', lower case; 0 when there is none.
char Mnemonic(const std::string& text)
{
    // Stopping one short of the end makes a lone '&' at the end count for nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != '&')
            continue;
        // The cast keeps tolower away from negative values, which it does not accept.
        if (text[i + 1] != '&')
            return static_cast<char>(tolower(static_cast<unsigned char>(text[i + 1])));
        // Two '&' in a row are a printed one, so both are skipped: "R&&D" gives 0, and "A && &B"
        // gives 'b'.
        ++i;
    }
    return 0;
}

// A menu's items, nested pop-ups included, one line each: depth, kind, command and the key name after the
// tab. Texts outside ASCII and access keys that are missing or taken twice in a pop-up go to problems.
void DescribeMenu(HMENU hMenu, int nDepth, std::vector<std::string>& lines, std::vector<std::string>& problems,
                  const std::string& where)
{
    // One set for each pop-up, because the recursion makes its own: a letter may return in a
    // nested pop-up, but not among its neighbours.
    std::set<char> mnemonics;
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i)
    {
        // Cleared for each item, so that an item without a text, such as a separator, does not
        // keep the one before.
        wchar_t szText[256] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = szText;
        info.cch = 256;
        GetMenuItemInfoW(hMenu, i, TRUE, &info);
        std::wstring wide = szText;
        std::string text = Narrow(wide);
        if (!IsAscii(wide))
            problems.push_back(where + ": not ASCII: \"" + text + "\"");
        // The part after the tab is the shortcut's name, which both languages must share; the text
        // before it is translated and stays out of the line.
        std::string key = text.find('\t') == std::string::npos ? "" : text.substr(text.find('\t') + 1);
        std::ostringstream os;
        // A pop-up stands for no command, so 0 is written in place of its number, which need not
        // agree between two loaded menus.
        os << nDepth << ' ' << ((info.fType & MFT_SEPARATOR) ? "separator" : info.hSubMenu ? "popup" : "item")
           << ' ' << (info.hSubMenu ? 0 : info.wID) << " [" << key << ']';
        lines.push_back(os.str());
        char c = Mnemonic(text);
        // Entries at depth 0 are let off: the menu test further down reaches the commands through
        // GetSubMenu(0), so there the top entry only holds the pop-up.
        if (nDepth > 0 && !(info.fType & MFT_SEPARATOR) && c == 0)
            problems.push_back(where + ": no access key in \"" + text + "\"");
        if (c != 0 && !mnemonics.insert(c).second)
            problems.push_back(where + ": access key '" + std::string(1, c) + "' twice, again in \"" + text + "\"");
        // The path grows with each level, so a problem names the pop-ups that lead to it.
        if (info.hSubMenu)
            DescribeMenu(info.hSubMenu, nDepth + 1, lines, problems, where + " > " + text);
    }
}

// These two lists must name every dialog and menu of the program: the first test compares them
// with what the executable holds, and the others go through them.
const UINT kDialogs[] = {IDD_MAIN, IDD_UPDATE, IDD_RENAME, IDD_PROCESSES, IDD_ABOUT};
const UINT kMenus[] = {IDR_ADD_MENU, IDR_ENTRY_MENU, IDR_NO_SELECTION_MENU};

struct ResourcesTest : ::testing::Test
{
    // Once for the whole suite and before any dialog is made, since the templates use classes that
    // are registered here.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }

    void SetUp() override { ASSERT_NE(m_program.m_hModule, nullptr) << ts::TrivalenExe(); }

    ProgramResources m_program;
};

// Compares both ways, Chinese against English and back, so that a text added in one language alone
// is found whichever it is.
TEST_F(ResourcesTest, EveryTextDialogAndMenuIsInBothLanguagesAndNoOtherOne)
{
    HMODULE hModule = m_program.m_hModule;
    std::vector<UINT> blocks = ResourceIds(hModule, RT_STRING);
    ASSERT_FALSE(blocks.empty());
    for (UINT nBlock : blocks)
    {
        // The whole set has to match, so a third language fails just as a missing one does.
        EXPECT_EQ(Languages(hModule, RT_STRING, nBlock), (std::set<LANGID>{kChinese, kEnglish})) << "block " << nBlock;
        std::map<UINT, std::wstring> chinese = BlockTexts(hModule, nBlock, kChinese);
        std::map<UINT, std::wstring> english = BlockTexts(hModule, nBlock, kEnglish);
        for (const auto& text : chinese)
            EXPECT_EQ(english.count(text.first), 1u) << "string " << text.first << " has no English text";
        for (const auto& text : english)
        {
            EXPECT_EQ(chinese.count(text.first), 1u) << "string " << text.first << " has no Chinese text";
            EXPECT_TRUE(IsAscii(text.second)) << "string " << text.first << ": " << Narrow(text.second);
        }
    }
    // Numbers the documentation names, from the first to the title.
    for (UINT nId : {IDS_RESTART_QUESTION, IDS_PENDING_QUESTION, IDS_STATUS_LABEL, IDS_SAME_DRIVE_REQUIRED, IDS_APP_TITLE})
        EXPECT_FALSE(LoadStdString(nId, kEnglish).empty()) << nId;

    std::vector<UINT> dialogs = ResourceIds(hModule, RT_DIALOG);
    std::vector<UINT> menus = ResourceIds(hModule, RT_MENU);
    // Compared as sets, since the order in which the resources are listed does not matter.
    EXPECT_EQ(std::set<UINT>(dialogs.begin(), dialogs.end()), std::set<UINT>(std::begin(kDialogs), std::end(kDialogs)));
    EXPECT_EQ(std::set<UINT>(menus.begin(), menus.end()), std::set<UINT>(std::begin(kMenus), std::end(kMenus)));
    for (UINT nId : dialogs)
        EXPECT_EQ(Languages(hModule, RT_DIALOG, nId), (std::set<LANGID>{kChinese, kEnglish})) << "dialog " << nId;
    for (UINT nId : menus)
        EXPECT_EQ(Languages(hModule, RT_MENU, nId), (std::set<LANGID>{kChinese, kEnglish})) << "menu " << nId;
    // The version block names each language with its code page.
    EXPECT_EQ(Languages(hModule, RT_VERSION, VS_VERSION_INFO), (std::set<LANGID>{kChinese, kEnglish}));
}

// The printf conversions of a text, in order: "%d", "%02d", "%s", ...; "%%" is none.
std::vector<std::wstring> Conversions(const std::wstring& text)
{
    std::vector<std::wstring> conversions;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != L'%')
            continue;
        // Looks for the letter that ends the conversion, so flags, width and length in between
        // stay part of it. "%s: %02d%%" gives "%s" and "%02d"; a bare sign, as in "50% done",
        // gives "% d", which is how printf would read it.
        size_t nEnd = text.find_first_of(L"%cdiouxXsSpneEfgG", i + 1);
        // A percent sign with no such letter after it ends the search, and what was found so far
        // is returned.
        if (nEnd == std::wstring::npos)
            break;
        // Only the plain "%%" is left out; a percent sign reached after other characters, as in
        // "%5%", is kept so that it shows as a difference.
        if (text[nEnd] != L'%' || nEnd > i + 1)
            conversions.push_back(text.substr(i, nEnd - i + 1));
        // Going on from the end also skips the second sign of "%%", which would otherwise start a
        // conversion of its own.
        i = nEnd;
    }
    return conversions;
}

size_t Count(const std::wstring& text, wchar_t c)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

TEST_F(ResourcesTest, EnglishTextsTakeTheSameArgumentsAndKeepTheSettingsKey)
{
    HMODULE hModule = m_program.m_hModule;
    for (UINT nBlock : ResourceIds(hModule, RT_STRING))
    {
        // Not const, because the lookup below adds an empty text for a missing number. An English
        // text with conversions then fails against it; one without is left to the test above.
        std::map<UINT, std::wstring> chinese = BlockTexts(hModule, nBlock, kChinese);
        for (const auto& text : BlockTexts(hModule, nBlock, kEnglish))
        {
            // A conversion out of place would read an argument of another type.
            EXPECT_EQ(Conversions(text.second), Conversions(chinese[text.first])) << "string " << text.first;
        }
    }
    // Lists that the program splits.
    const struct
    {
        UINT nId;
        wchar_t cSeparator;
    } lists[] = {{IDS_FILE_COLUMNS, L';'}, {IDS_PROCESS_COLUMNS, L';'}, {IDS_ADD_FILES_FILTER, L'|'}};
    for (const auto& list : lists)
    {
        // The reverse of the numbering in BlockTexts: string 67 is in block 67 / 16 + 1 = 5.
        std::map<UINT, std::wstring> chinese = BlockTexts(hModule, list.nId / 16 + 1, kChinese);
        std::map<UINT, std::wstring> english = BlockTexts(hModule, list.nId / 16 + 1, kEnglish);
        // As many separators mean as many parts: "Source;Target;" and its Chinese counterpart have
        // two each. The parts themselves may differ.
        EXPECT_EQ(Count(english[list.nId], list.cSeparator), Count(chinese[list.nId], list.cSeparator)) << list.nId;
    }
    // The settings live under the key and the title, so that both languages share them.
    for (UINT nId : {IDS_REGISTRY_KEY, IDS_APP_TITLE})
    {
        std::map<UINT, std::wstring> chinese = BlockTexts(hModule, nId / 16 + 1, kChinese);
        std::map<UINT, std::wstring> english = BlockTexts(hModule, nId / 16 + 1, kEnglish);
        EXPECT_EQ(Narrow(english[nId]), Narrow(chinese[nId])) << nId;
    }
}

TEST_F(ResourcesTest, DialogsHaveTheSameControlsInBothLanguagesAndEnglishTextsInAscii)
{
    for (UINT nId : kDialogs)
    {
        SCOPED_TRACE("dialog " + std::to_string(nId));
        // Both dialogs are alive at once, since their controls are compared pair by pair below.
        TemplateDialog chinese(m_program.m_hModule, nId, kChinese);
        TemplateDialog english(m_program.m_hModule, nId, kEnglish);
        ASSERT_NE(chinese.m_hWnd, nullptr);
        ASSERT_NE(english.m_hWnd, nullptr);
        EXPECT_EQ(GetWindowLongA(english.m_hWnd, GWL_STYLE), GetWindowLongA(chinese.m_hWnd, GWL_STYLE));

        std::vector<HWND> chineseControls = chinese.Controls(), englishControls = english.Controls();
        std::vector<std::string> chineseDescribed, englishDescribed;
        for (HWND h : chineseControls)
            chineseDescribed.push_back(Describe(h));
        for (HWND h : englishControls)
            englishDescribed.push_back(Describe(h));
        EXPECT_EQ(englishDescribed, chineseDescribed);
        // The loop below uses one index for both lists, so different lengths must end the test
        // here.
        ASSERT_EQ(englishControls.size(), chineseControls.size());

        // One set for the whole dialog, as an access key is looked for among all its controls.
        std::set<char> mnemonics;
        for (size_t i = 0; i < englishControls.size(); ++i)
        {
            HWND h = englishControls[i];
            // An icon's text is the number of its resource.
            if (WindowClass(h) == "Static" && (GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                continue;
            std::string text = WindowText(h);
            EXPECT_TRUE(IsAscii(WideWindowText(h))) << "control " << GetDlgCtrlID(h) << ": " << Narrow(WideWindowText(h));
            // With this style '&' is printed as it is and marks no access key. The class is
            // checked too, because the same bit has another meaning for other controls. The text
            // has already been checked for ASCII by now.
            if ((GetWindowLongA(h, GWL_STYLE) & SS_NOPREFIX) && WindowClass(h) == "Static")
                continue;
            char c = Mnemonic(text);
            if (c != 0)
            {
                EXPECT_TRUE(mnemonics.insert(c).second) << "access key '" << c << "' twice, again in \"" << text << '"';
            }
            // Where the Chinese text has an access key, the English one has one as well.
            if (Mnemonic(WindowText(chineseControls[i])) != 0)
            {
                // Asked in this direction only: an English control may have an access key where
                // the Chinese one has none.
                EXPECT_NE(c, 0) << "no access key in \"" << text << '"';
            }
        }
        EXPECT_FALSE(WideWindowText(english.m_hWnd).empty());
        EXPECT_TRUE(IsAscii(WideWindowText(english.m_hWnd))) << Narrow(WideWindowText(english.m_hWnd));
    }
}

// Each menu is loaded from both templates and written out as lines by DescribeMenu; equal lines
// mean the same nesting, commands and shortcut names in the same order.
TEST_F(ResourcesTest, MenusHaveTheSameCommandsAndKeysInBothLanguages)
{
    for (UINT nId : kMenus)
    {
        SCOPED_TRACE("menu " + std::to_string(nId));
        // Index 0 is Chinese and 1 is English, as in the array of languages below.
        std::vector<std::string> lines[2], problems[2];
        const LANGID languages[2] = {kChinese, kEnglish};
        for (int i = 0; i < 2; ++i)
        {
            const void* pTemplate = FindResourceData(m_program.m_hModule, RT_MENU, nId, languages[i]);
            ASSERT_NE(pTemplate, nullptr) << LanguageName(languages[i]);
            HMENU hMenu = LoadMenuIndirectA(pTemplate);
            ASSERT_NE(hMenu, nullptr);
            DescribeMenu(hMenu, 0, lines[i], problems[i], LanguageName(languages[i]));
            DestroyMenu(hMenu);
        }
        EXPECT_EQ(lines[1], lines[0]);
        // Only the English problems count; the Chinese texts are bound to be reported as not
        // ASCII.
        EXPECT_EQ(problems[1], std::vector<std::string>());
    }
}

TEST_F(ResourcesTest, EnglishDialogsAreWideEnoughForTheirTexts)
{
    for (UINT nId : kDialogs)
    {
        SCOPED_TRACE("dialog " + std::to_string(nId));
        TemplateDialog dialog(m_program.m_hModule, nId, kEnglish);
        ASSERT_NE(dialog.m_hWnd, nullptr);
        // The system's default GUI font as well, which stands for the dialog font on another system.
        int nChecked = 0;
        EXPECT_EQ(gui::TextsThatDoNotFit(dialog.m_hWnd, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), &nChecked),
                  std::vector<std::string>());
        // Without this an empty result could also mean that no control was looked at.
        EXPECT_GT(nChecked, 0);
    }
}

TEST(ResourceLanguage, FollowsTheUserInterfaceLanguageWhereTheCodePageCanShowIt)
{
    ASSERT_EQ(GetACP(), static_cast<UINT>(TRIVALEN_TEST_CODEPAGE));
    // The real choice on the running system, before the table below tries the rule with values of
    // its own.
    EXPECT_EQ(AfxChooseResourceLanguage(), TRIVALEN_TEST_CHINESE ? kChinese : kEnglish);
    EXPECT_EQ(AfxGetResourceLanguage(), AfxChooseResourceLanguage());
    const LANGID kChineseSingapore = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SINGAPORE);
    const LANGID kChineseTaiwan = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL);
    // Chinese is expected only where a simplified Chinese interface, Singapore included, meets
    // UTF-8 or 936. Taiwan with 950 gets English, and so does an English interface under 936.
    const struct
    {
        LANGID wUiLanguage;
        UINT nCodePage;
        LANGID wExpected;
    } cases[] = {
        {kChinese, CP_UTF8, kChinese},   {kChinese, 936, kChinese},         {kChineseSingapore, CP_UTF8, kChinese},
        {kEnglish, 936, kEnglish},       {kEnglish, CP_UTF8, kEnglish},     {kChineseTaiwan, 950, kEnglish},
        // The texts would be question marks under any other code page.
        {kChinese, 1252, kEnglish},
        // No interface language (9x/Me): the code page decides.
        {0, 936, kChinese},              {0, 1252, kEnglish},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseResourceLanguage(c.wUiLanguage, c.nCodePage), c.wExpected)
            << std::hex << c.wUiLanguage << " " << std::dec << c.nCodePage;
}

TEST(ResourceLanguage, TextsDialogsAndMenusLoadInTheChosenLanguage)
{
    // The language is a setting of the whole process, so it is put back even when an assertion
    // leaves the test early; otherwise later tests would run in the last one set here.
    struct Restore
    {
        LANGID wLanguage = AfxGetResourceLanguage();
        ~Restore() { AfxSetResourceLanguage(wLanguage); }
    } restore;
    HINSTANCE hInstance = AfxGetResourceHandle();
    const struct
    {
        LANGID wLanguage;
        const char* pszStatus;  // UTF-8
        const char* pszColumns;
        const char* pszEdit;
    } cases[] = {
        {kEnglish, "Status:", "Source;Target;", "&Edit"},
        {kChinese, u8"状态：", u8"源;目标;", u8"编辑(&E)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(LanguageName(c.wLanguage));
        AfxSetResourceLanguage(c.wLanguage);
        // A string in the middle of a block and the last one of the last block.
        EXPECT_EQ(LoadStdString(IDS_STATUS_LABEL), ts::Ansi(c.pszStatus));
        EXPECT_EQ(LoadStdString(IDS_FILE_COLUMNS), ts::Ansi(c.pszColumns));
        EXPECT_EQ(LoadStdString(IDS_APP_TITLE), "Trivalen");
        // Compares addresses and not contents: the loader without a language must return the very
        // template that the exact lookup finds.
        EXPECT_EQ(LoadResourceData(hInstance, RT_DIALOG, IDD_MAIN), FindResourceData(hInstance, RT_DIALOG, IDD_MAIN, c.wLanguage));
        EXPECT_EQ(LoadResourceData(hInstance, RT_MENU, IDR_ENTRY_MENU),
                  FindResourceData(hInstance, RT_MENU, IDR_ENTRY_MENU, c.wLanguage));
        CMenu menu;
        ASSERT_TRUE(menu.Load(hInstance, IDR_ENTRY_MENU));
        char szItem[64] = "";
        // The text is fetched by its command, so the test does not depend on the item's place in
        // the pop-up.
        GetMenuStringA(menu.GetSubMenu(0), ID_EDIT, szItem, sizeof(szItem), MF_BYCOMMAND);
        EXPECT_EQ(std::string(szItem), ts::Ansi(c.pszEdit));
    }
    // If both languages led to the same template, the comparisons of addresses above would prove
    // nothing.
    EXPECT_NE(FindResourceData(hInstance, RT_DIALOG, IDD_MAIN, kChinese), FindResourceData(hInstance, RT_DIALOG, IDD_MAIN, kEnglish));

    // Numbers without a text in their block, and blocks that do not exist.
    AfxSetResourceLanguage(kEnglish);
    // Strings 4 and 13 fall into block 1 and 79 is the last entry of block 5, while 65535 would be
    // in block 4096.
    for (UINT nId : {0u, 4u, 13u, 79u, 4000u, 57345u, 65535u})
        EXPECT_EQ(LoadStdString(nId), "") << nId;

    // A language the program does not have: nothing in exactly that language, the first one it has otherwise.
    const LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
    EXPECT_EQ(FindResourceData(hInstance, RT_DIALOG, IDD_MAIN, kGerman), nullptr);
    EXPECT_EQ(LoadStdString(IDS_STATUS_LABEL, kGerman), "");
    AfxSetResourceLanguage(kGerman);
    // Here the loader may fall back, unlike FindResourceData above, so a user of any other
    // language still gets a dialog.
    EXPECT_NE(LoadResourceData(hInstance, RT_DIALOG, IDD_MAIN), nullptr);
    EXPECT_FALSE(LoadStdString(IDS_STATUS_LABEL).empty());
}
// The DPI settings of an executable's manifest as the system reads them when it starts the program; empty where the
// manifest has none.
std::wstring ManifestSetting(const std::string& exe, const wchar_t* pszNamespace, const wchar_t* pszName)
{
    typedef BOOL(WINAPI * PFNQUERYACTCTXSETTINGSW)(DWORD, HANDLE, const wchar_t*, const wchar_t*, wchar_t*, SIZE_T,
                                                   SIZE_T*);
    // Looked up at run time, because kernel32.dll has this function only from Vista on. The step
    // through void* keeps compilers from warning about the cast between function types.
    auto pfnQuery = reinterpret_cast<PFNQUERYACTCTXSETTINGSW>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW")));
    std::wstring path = ts::Wide(exe);
    ACTCTXW context = {};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    // Number 1 is the manifest that the system applies when it starts an executable.
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE hContext = CreateActCtxW(&context);
    // A text of its own and not an empty one, so a failure to read the manifest differs from a
    // setting that is not there.
    if (pfnQuery == nullptr || hContext == INVALID_HANDLE_VALUE)
        return L"(no manifest)";
    wchar_t szValue[128] = L"";
    SIZE_T nWritten = 0;
    // The size is given in characters, not bytes.
    BOOL bFound = pfnQuery(0, hContext, pszNamespace, pszName, szValue, 128, &nWritten);
    ReleaseActCtx(hContext);
    return bFound ? szValue : L"";
}

TEST(Manifest, BothExecutablesAskToBeDrawnAtTheMonitorsDpi)
{
    // Keeps the closing backslash, so that a file name can be appended: "C:\bin\trivalen.exe"
    // gives "C:\bin\".
    std::string folder = ts::TrivalenExe().substr(0, ts::TrivalenExe().find_last_of('\\') + 1);
    for (const char* pszExe : {"trivalen.exe", "trivalen64.exe"})
    {
        std::string exe = folder + pszExe;
        // Per monitor v2 where the system has it, the system's DPI before; Vista to 10 1511 read only the first.
        EXPECT_EQ(ManifestSetting(exe, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
                  L"true")
            << pszExe;
        EXPECT_EQ(ManifestSetting(exe, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
                  L"PerMonitorV2, System")
            << pszExe;
    }
}

// A string of the version block that GetFileVersionInfoA found, in the language and code page it names.
std::string VersionString(const std::vector<char>& data, const char* pszName)
{
    // Matches the pair of words as they lie in the block. The pointer leads into the caller's data
    // and is not freed.
    struct Translation
    {
        WORD wLanguage, wCodePage;
    }* pTranslation = nullptr;
    UINT cb = 0;
    void* pBlock = const_cast<char*>(data.data());
    // The size is checked as well, since an entry shorter than the two words could not be read as
    // a pair.
    if (!VerQueryValueA(pBlock, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslation), &cb) ||
        cb < sizeof(Translation))
        return "(no translation)";
    // Four hexadecimal digits each, zeros included: language 0x0804 with code page 0x04B0 looks
    // under \StringFileInfo\080404b0\. Only the first pair of the list is used.
    std::string path = FormatString("\\StringFileInfo\\%04x%04x\\%s", pTranslation->wLanguage,
                                    pTranslation->wCodePage, pszName);
    char* pszValue = nullptr;
    // The markers in brackets come back in place of a value, so a missing string shows up in the
    // failed comparison.
    if (!VerQueryValueA(pBlock, path.c_str(), reinterpret_cast<void**>(&pszValue), &cb) || pszValue == nullptr)
        return "(none)";
    return pszValue;
}

TEST(VersionBlock, NamesEachExecutableAndItsOneVersion)
{
    std::string folder = ts::TrivalenExe().substr(0, ts::TrivalenExe().find_last_of('\\') + 1);
    for (const char* pszExe : {"trivalen.exe", "trivalen64.exe"})
    {
        std::string exe = folder + pszExe;
        DWORD dwHandle = 0;
        // The size is 0 when the file or its version block is missing, and the empty vector is
        // then caught below.
        std::vector<char> data(GetFileVersionInfoSizeA(exe.c_str(), &dwHandle));
        ASSERT_FALSE(data.empty()) << pszExe;
        ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) << pszExe;
        // Points into data, so it is good only as long as that vector is neither changed nor
        // destroyed.
        VS_FIXEDFILEINFO* pFixed = nullptr;
        UINT cb = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&pFixed), &cb)) << pszExe;
        std::string version = FormatString("%u.%u.%u.%u", HIWORD(pFixed->dwFileVersionMS), LOWORD(pFixed->dwFileVersionMS),
                                           HIWORD(pFixed->dwFileVersionLS), LOWORD(pFixed->dwFileVersionLS));
        EXPECT_EQ(VersionString(data, "OriginalFilename"), pszExe);
        EXPECT_EQ(VersionString(data, "FileVersion"), version) << pszExe;
        EXPECT_EQ(VersionString(data, "ProductVersion"), version) << pszExe;
        // The fixed part has fields of its own for the product's version, which could differ from
        // the file's even where the strings agree.
        EXPECT_EQ(pFixed->dwProductVersionMS, pFixed->dwFileVersionMS) << pszExe;
        EXPECT_EQ(pFixed->dwProductVersionLS, pFixed->dwFileVersionLS) << pszExe;
    }
}
} // namespace
