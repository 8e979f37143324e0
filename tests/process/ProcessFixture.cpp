#include "tests/process/ProcessFixture.h"

#include "process/ProcessDlg.h"
#include "process/Psapi.h"
#include "resource.h"

#include <mbctype.h>
#include <psapi.h>

#include <cstdio>

namespace proctest
{
Loader::Loader(const std::string& exe, const std::string& dll) : m_exeName(exe), m_dll(dll)
{
    Start(exe, {dll, ""});
}

Loader::Loader(const std::string& exe, const UserArgs& user) : m_exeName(exe)
{
    std::vector<std::string> args = {"", "120"};
    args.insert(args.end(), user.words.begin(), user.words.end());
    Start(exe, args);
}

void Loader::Start(const std::string& exe, const std::vector<std::string>& args)
{
    std::string marker = ts::NewMarkerPath("loader");
    std::string cmd = ts::Quote(ts::HelperPath(exe));
    for (const std::string& arg : args)
        cmd += " " + ts::Quote(arg.empty() ? marker : arg);
    DWORD dwProcessId = 0;
    if (!ts::StartProcess(cmd, m_process, &dwProcessId))
    {
        ADD_FAILURE() << "cannot start " << cmd << ": error " << GetLastError();
        return;
    }
    // The helper's rename still holds the marker for a moment after it appears, so wait for its text.
    std::string text;
    gui::WaitFor(
        [&] {
            text = ts::ReadFile(marker);
            return !text.empty() || !IsRunning();
        },
        kListingMs);
    DeleteFileA(marker.c_str());
    char szBase[32] = "";
    unsigned long ulId = 0;
    if (sscanf(text.c_str(), "%lu %31s", &ulId, szBase) != 2 || ulId != dwProcessId)
    {
        ADD_FAILURE() << m_exeName << " did not get ready (marker \"" << text << "\", exit code " << WaitForExit(0) << ")";
        End();
        return;
    }
    m_dwId = dwProcessId;
    m_idText = std::to_string(ulId);
    m_base = szBase;
}

Loader::~Loader()
{
    End();
}

bool Loader::IsRunning() const
{
    return m_process.IsValid() && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

DWORD Loader::WaitForExit(DWORD dwTimeoutMs)
{
    DWORD dwCode = ~0u;
    if (m_process.IsValid() && WaitForSingleObject(m_process, dwTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(m_process, &dwCode);
    return dwCode;
}

void Loader::End()
{
    if (!m_process.IsValid())
        return;
    if (IsRunning())
        TerminateProcess(m_process, 1);
    WaitForSingleObject(m_process, 10000);
    m_process.Close();
}

bool operator==(const Row& a, const Row& b)
{
    return a.name == b.name && a.id == b.id && a.address == b.address && a.kind == b.kind && a.path == b.path &&
           a.lData == b.lData && a.nOverlay == b.nOverlay && a.bSelected == b.bSelected;
}

std::ostream& operator<<(std::ostream& os, const Row& row)
{
    return os << "{" << row.name << ", " << row.id << ", " << row.address << ", " << row.kind << ", " << row.path
              << ", data " << row.lData << ", overlay "
              << row.nOverlay << (row.bSelected ? ", selected}" : "}");
}

std::vector<Row> ReadRows(HWND hList)
{
    std::vector<Row> rows;
    for (int nItem = 0, nCount = gui::ItemCount(hList); nItem < nCount; ++nItem)
    {
        gui::ItemState state = gui::ReadItemState(hList, nItem);
        rows.push_back({gui::ItemText(hList, nItem, 0), gui::ItemText(hList, nItem, 1), gui::ItemText(hList, nItem, 2),
                        gui::ItemText(hList, nItem, 3), gui::ItemText(hList, nItem, 4), state.lParam, state.nOverlay,
                        state.bSelected});
    }
    return rows;
}

Row RowOf(const Loader& loader)
{
    Row row;
    row.name = loader.ExeName();
    row.id = loader.IdText();
    row.address = loader.Base();
    row.kind = Text("已加载");
    row.path = loader.Dll();
    row.lData = static_cast<LPARAM>(loader.Id());
    return row;
}

Row UseRowOf(const Loader& loader, const std::string& kind, const std::string& path)
{
    Row row;
    row.name = loader.ExeName().substr(loader.ExeName().find_last_of('\\') + 1);
    row.id = loader.IdText();
    row.kind = kind;
    row.path = path;
    row.lData = static_cast<LPARAM>(loader.Id());
    return row;
}

std::vector<Row> RowsInSystemOrder(const std::vector<const Loader*>& loaders)
{
    std::vector<DWORD> ids(4096);
    DWORD cbNeeded = 0;
    EXPECT_TRUE(EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &cbNeeded));
    ids.resize(cbNeeded / sizeof(DWORD));
    std::vector<Row> rows;
    for (DWORD dwId : ids)
    {
        for (const Loader* pLoader : loaders)
        {
            if (pLoader->Id() == dwId)
                rows.push_back(RowOf(*pLoader));
        }
    }
    EXPECT_EQ(rows.size(), loaders.size()) << "a helper is missing from the system's list";
    return rows;
}

std::string CopyModule(const ts::TempFolder& folder, const std::string& name)
{
    std::string path = folder / name;
    EXPECT_TRUE(CopyFileA(ts::HelperPath("proc_module.dll").c_str(), path.c_str(), FALSE)) << path;
    return path;
}

void ProcessDlgTest::SetUp()
{
    // As the program's start-up does: path comparisons go by the ANSI code page's lead bytes.
    _setmbcp(_MB_CP_ANSI);
}

void ProcessDlgTest::TearDown()
{
    ForceEnd();
}

void ProcessDlgTest::Open(const std::string& path)
{
    ForceEnd();
    m_ui.reset(new gui::UiThread);
    m_ui->Start([path] {
        CProcessDlg dlg;
        dlg.m_strPath = path;
        return dlg.DoModal();
    });
    m_hDlg = gui::WaitForDialog(m_ui->Id(), IDC_PROCESS_LIST, kListingMs);
    ASSERT_NE(m_hDlg, nullptr) << "the process dialog did not appear";
    m_hList = Control(IDC_PROCESS_LIST);
    ASSERT_TRUE(m_ui->Sync(kListingMs));
}

void ProcessDlgTest::Close()
{
    gui::Click(Control(IDOK));
    ASSERT_TRUE(m_ui->Join(kListingMs)) << "Close did not close the dialog";
    EXPECT_EQ(m_ui->Result(), IDOK);
    m_ui.reset();
    m_hDlg = m_hList = nullptr;
}

void ProcessDlgTest::ForceEnd()
{
    if (!m_ui)
        return;
    // Ending processes blocks the dialog for 5 seconds each.
    bool bEnded = gui::WaitFor(
        [this] {
            if (!m_ui->IsRunning())
                return true;
            for (HWND hBox : gui::MessageBoxes(m_ui->Id()))
                ts::PressButton(hBox, GetDlgItem(hBox, IDNO) ? IDNO : IDOK);
            for (HWND hWnd : gui::Dialogs(m_ui->Id()))
                PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
            return false;
        },
        60000);
    EXPECT_TRUE(bEnded) << "the process dialog could not be ended";
    m_ui->Join();
    m_ui.reset();
    m_hDlg = m_hList = nullptr;
}

void ProcessDlgTest::Press(int nId)
{
    gui::Click(Control(nId));
    ASSERT_TRUE(m_ui->Sync(kListingMs));
}

void ProcessDlgTest::ExpectNoMessageBox()
{
    ASSERT_TRUE(m_ui->Sync(kListingMs));
    EXPECT_TRUE(gui::NoMessageBox(m_ui->Id()));
}

std::string Text(const char* pszUtf8)
{
    return ts::Ansi(pszUtf8);
}
// Where the notice goes: the list's window rectangle in its client coordinates, from 10 pixels below the header,
// or below the last row when there are rows.
RECT NoticeRect(HWND hList)
{
    RECT rect;
    GetWindowRect(hList, &rect);
    MapWindowPoints(nullptr, hList, reinterpret_cast<POINT*>(&rect), 2);
    RECT rcHeader = {};
    HWND hHeader = reinterpret_cast<HWND>(SendMessageA(hList, LVM_GETHEADER, 0, 0));
    EXPECT_TRUE(hHeader != nullptr && SendMessageA(hHeader, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rcHeader)));
    rect.top += rcHeader.bottom;
    int nCount = gui::ItemCount(hList);
    RECT rcLast = {};
    rcLast.left = LVIR_BOUNDS;
    if (nCount > 0 && SendMessageA(hList, LVM_GETITEMRECT, nCount - 1, reinterpret_cast<LPARAM>(&rcLast)))
        rect.top = rcLast.bottom;
    rect.top += 10;
    return rect;
}

bool RunsUnderWow64()
{
    typedef BOOL(WINAPI * PFN_IS_WOW64_PROCESS)(HANDLE, PBOOL);
    auto pfn = reinterpret_cast<PFN_IS_WOW64_PROCESS>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL bWow64 = FALSE;
    return pfn != nullptr && pfn(GetCurrentProcess(), &bWow64) && bWow64;
}

// What a 32-bit program on 64-bit Windows adds below the rows.
std::string HiddenNotice()
{
    return Text("此 32 位程序看不到哪些 64 位进程加载了它，请使用 trivalen64.exe。");
}

// The empty list's notice when no process uses the path.
std::string NoProcessNotice()
{
    std::string text = Text("没有发现进程。");
    return RunsUnderWow64() ? text + "\n" + HiddenNotice() : text;
}

// A helper of the other width, from the test folder of the other build, as Loader takes it.
std::string OtherWidth(const std::string& name)
{
    return std::string(sizeof(void*) == 8 ? "..\\bin\\" : "..\\bin64\\") + name;
}

// The list's client area as it must look from the notice's top down: the text, centred and word-wrapped, in the
// list's own font and the window colours, drawn here on a bitmap of our own.
gui::Capture RenderNotice(HWND hList, const std::string& text)
{
    RECT rcClient;
    GetClientRect(hList, &rcClient);
    return gui::CaptureDrawing(rcClient.right, rcClient.bottom, [&](HDC hDC) {
        HBRUSH hBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(hDC, &rcClient, hBrush);
        DeleteObject(hBrush);
        SetTextColor(hDC, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hDC, GetSysColor(COLOR_WINDOW));
        HGDIOBJ hOldFont = SelectObject(hDC, reinterpret_cast<HFONT>(SendMessageA(hList, WM_GETFONT, 0, 0)));
        RECT rect = NoticeRect(hList);
        // On NT the W call: GDI's A calls read the bytes in the font's code page, not the program's UTF-8. The 9x
        // line has the A calls only.
        const UINT uFormat = DT_CENTER | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX;
        if (GetVersion() & 0x80000000)
            DrawTextA(hDC, text.c_str(), -1, &rect, uFormat);
        else
            DrawTextW(hDC, ts::Wide(text).c_str(), -1, &rect, uFormat);
        SelectObject(hDC, hOldFont);
    });
}

// Pixels that differ between the two images from row nTop down.
int DifferentPixels(const gui::Capture& a, const gui::Capture& b, int nTop)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight)
        return -1;
    int nDifferent = 0;
    for (int y = nTop < 0 ? 0 : nTop; y < a.nHeight; ++y)
    {
        for (int x = 0; x < a.nWidth; ++x)
            nDifferent += a.At(x, y) != b.At(x, y);
    }
    return nDifferent;
}

int TextPixels(const gui::Capture& image)
{
    int nText = 0;
    for (COLORREF cr : image.pixels)
        nText += cr != GetSysColor(COLOR_WINDOW);
    return nText;
}

// The list shows exactly this notice and nothing else from the notice's top down.
void ExpectNotice(HWND hList, const std::string& text, const std::string& otherText)
{
    gui::Capture expected = RenderNotice(hList, text);
    int nTop = NoticeRect(hList).top;
    // Both texts leave marks of their own, so a blank list or the other notice cannot pass.
    ASSERT_GT(TextPixels(expected), 30);
    ASSERT_GT(DifferentPixels(expected, RenderNotice(hList, otherText), nTop), 30);
    EXPECT_EQ(DifferentPixels(gui::CaptureClient(hList), expected, nTop), 0);
}
} // namespace proctest
