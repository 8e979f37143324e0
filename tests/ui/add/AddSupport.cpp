/*
 * Lets a test on one thread steer a dialog that runs on another. The test queues answers and posts
 * a command; the program then calls the fakes on its UI thread, which note the request and hand
 * back the next answer, and the test reads the notes and the list afterwards. Queues and notes are
 * globals behind one mutex, because the fakes are plain functions with no object to reach, so two
 * Choosers at once would share them. The rest builds drop handles, maps a drive and finds the
 * program's dialogs by title or controls.
 */
#include "tests/ui/add/AddSupport.h"

#include "framework/FileDialog.h"
#include "resource.h"
#include "ui/FolderBrowser.h"
#include "tests/support/TestThread.h"

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

namespace addtest
{
const char kChooseTarget[] = "选择目标文件夹。";
const char kInvalidPath[] = "路径无效。";
const char kIgnoreFiles[] = "你确定要忽略选择的文件吗？";
const char kInternalError[] = "此操作由于一个内部系统错误而失败。";
const char kDeleteQuestion[] = "你已标记此文件删除。你确定继续吗？";
const char kDifferentDrives9x[] =
    "元文件和目标路径在不同的驱动器。在 Windows 9x/Me 中并不支持此功能。请选择其它目标路径。";
const char kSameSourceTarget[] = "源与目标不能相同，请更正。";
const char kExtensionQuestion[] = "源的扩展和目标文件名不同，你确定继续吗？";
const char kOverwriteQuestion[] = "目标文件已经存在，当前文件将被替换。你确定继续吗？";
const char kSourceGone[] = "源已不存在";
const char kChooseFolderToDelete[] = "选择文件夹删除";
const char kChooseFolderToMove[] = "选择移动目录";
const char kSameDrive[] = "源与目标必须在同一驱动器";
const char kNoTarget[] = "<无>";

namespace
{
struct FileAnswer
{
    // False is Cancel, which is therefore also the answer when the queue is empty.
    bool bOk = false;
    std::string buffer;
};

struct FolderAnswer
{
    enum Kind
    {
        chosen,
        cancel,
        noPath,
    } kind = noPath;
    // Read only when kind is chosen.
    std::string path;
};

// Guards the two queues and the two call lists below, which the test thread and the UI thread both
// use.
ts::Mutex g_mutex;
std::deque<FileAnswer> g_fileAnswers;
std::deque<FolderAnswer> g_folderAnswers;
std::vector<OpenCall> g_openCalls;
std::vector<BrowseCall> g_browseCalls;

// Records the call and takes the next answer the test queued, or the default one when none is left.
template <typename TCall, typename TAnswer>
TAnswer RecordCall(std::vector<TCall>& calls, const TCall& call, std::deque<TAnswer>& answers)
{
    // Noting the call and taking the answer happen under one lock, so a Clear from the test cannot
    // fall between them.
    std::lock_guard<ts::Mutex> lock(g_mutex);
    calls.push_back(call);
    TAnswer answer;
    if (!answers.empty())
    {
        answer = answers.front();
        answers.pop_front();
    }
    return answer;
}

BOOL WINAPI FakeGetOpenFileName(OPENFILENAMEA* pOfn)
{
    OpenCall call;
    call.hOwner = pOfn->hwndOwner;
    call.dwFlags = pOfn->Flags;
    call.title = pOfn->lpstrTitle ? pOfn->lpstrTitle : "";
    // Copies the zeros too, hence the explicit length. The closing empty string is appended before
    // the loop stops: a filter of A and *.* gives 2 + 4 + 1 = 7 characters. A null filter leaves
    // the record empty.
    for (const char* p = pOfn->lpstrFilter; p != nullptr; p += strlen(p) + 1)
    {
        call.filter.append(p, strlen(p) + 1);
        if (*p == '\0')
            break;
    }
    call.nMaxFile = pOfn->nMaxFile;
    // Has to be read before the answer is copied over the same buffer.
    call.bNameEmpty = pOfn->lpstrFile != nullptr && pOfn->lpstrFile[0] == '\0';

    FileAnswer answer = RecordCall(g_openCalls, call, g_fileAnswers);
    // The system fails, as for Cancel, when the names do not fit.
    if (!answer.bOk || answer.buffer.size() > pOfn->nMaxFile)
        return FALSE;
    // Copied by size, since the answer holds zeros between the names and at its end; a string copy
    // would stop at the first.
    memcpy(pOfn->lpstrFile, answer.buffer.data(), answer.buffer.size());
    return TRUE;
}

LPITEMIDLIST WINAPI FakeBrowseForFolder(BROWSEINFOA* pInfo)
{
    BrowseCall call;
    call.hOwner = pInfo->hwndOwner;
    call.bRoot = pInfo->pidlRoot != nullptr;
    call.bDisplayName = pInfo->pszDisplayName != nullptr;
    call.title = pInfo->lpszTitle ? pInfo->lpszTitle : "";
    call.nFlags = pInfo->ulFlags;
    call.pfnCallback = pInfo->lpfn;
    call.lParam = pInfo->lParam;

    FolderAnswer answer = RecordCall(g_browseCalls, call, g_folderAnswers);
    LPITEMIDLIST pidl = nullptr;
    switch (answer.kind)
    {
    case FolderAnswer::chosen:
        // The folder must exist: for a path that it cannot resolve the call gives null, which the
        // program would take for Cancel. The item returned belongs to the program, as one from the
        // real browser would.
        pidl = ILCreateFromPathA(answer.path.c_str());
        break;
    case FolderAnswer::noPath:
        // The computer folder is a valid shell item without a file-system path, so turning it into
        // a path fails.
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &pidl);
        break;
    case FolderAnswer::cancel:
        break;
    }
    return pidl;
}

// Returns null if no dialog fits before the wait runs out, so callers must check the handle.
HWND WaitForDialogWhere(DWORD dwThreadId, const std::function<bool(HWND)>& predicate)
{
    HWND hFound = nullptr;
    gui::WaitFor([&] {
        for (HWND hWnd : gui::Dialogs(dwThreadId))
        {
            if (predicate(hWnd))
            {
                hFound = hWnd;
                return true;
            }
        }
        return false;
    });
    return hFound;
}
} // namespace

// With C:\src, one name gives C:\src\a.txt and two zeros; two names give C:\src, a.txt and b.txt,
// a zero after each, and one more zero.
std::string ResultForm(const std::string& folder, const std::vector<std::string>& names)
{
    if (names.size() == 1)
    {
        std::string path = folder;
        // A drive root already ends in a backslash, and a second one would spoil the path.
        if (path.empty() || path.back() != '\\')
            path += '\\';
        return path + names.front() + '\0' + '\0';
    }
    // The zero is added as a character; as a string literal it would count as empty and add
    // nothing.
    std::string buffer = folder + '\0';
    for (const std::string& name : names)
        buffer += name + '\0';
    return buffer + '\0';
}

Choosers::Choosers()
    : m_openDialog(new ts::SystemCallOverride(&CSystemCalls::pfnGetOpenFileName, FakeGetOpenFileName)),
      m_browser(new ts::SystemCallOverride(&CSystemCalls::pfnBrowseForFolder, FakeBrowseForFolder))
{
    // The globals outlive the object, so what an earlier test left must go before the first call.
    Clear();
}

Choosers::~Choosers() = default;

void Choosers::Clear()
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    g_fileAnswers.clear();
    g_folderAnswers.clear();
    g_openCalls.clear();
    g_browseCalls.clear();
}

void Choosers::UseRealOpenDialog()
{
    // Ending the override gives this one call back to the system; the browser stays replaced.
    m_openDialog.reset();
}

void Choosers::UseRealBrowser()
{
    m_browser.reset();
}

void Choosers::Files(const std::string& folder, const std::vector<std::string>& names)
{
    FileBuffer(ResultForm(folder, names));
}

// Takes the buffer as it is, zeros included, for results that ResultForm does not build.
void Choosers::FileBuffer(const std::string& buffer)
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    FileAnswer answer;
    answer.bOk = true;
    answer.buffer = buffer;
    g_fileAnswers.push_back(answer);
}

void Choosers::CancelFiles()
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    g_fileAnswers.push_back(FileAnswer());
}

void Choosers::Folder(const std::string& path)
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    FolderAnswer answer;
    answer.kind = FolderAnswer::chosen;
    answer.path = path;
    g_folderAnswers.push_back(answer);
}

void Choosers::CancelBrowser()
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    FolderAnswer answer;
    answer.kind = FolderAnswer::cancel;
    g_folderAnswers.push_back(answer);
}

void Choosers::FolderWithoutPath()
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    g_folderAnswers.push_back(FolderAnswer());
}

std::vector<OpenCall> Choosers::OpenCalls() const
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    // A copy made under the lock, so the test can go through it while the UI thread adds calls.
    return g_openCalls;
}

std::vector<BrowseCall> Choosers::BrowseCalls() const
{
    std::lock_guard<ts::Mutex> lock(g_mutex);
    return g_browseCalls;
}

namespace
{
template <typename String> HDROP MakeDropOf(const std::vector<String>& paths, BOOL bWide)
{
    typedef typename String::value_type Char;
    // Header, one closing zero, then each name with its own zero. For two ANSI names of 4
    // characters that is 20 + 1 + 5 + 5 = 31 bytes; in UTF-16 the characters count double, giving
    // 42.
    size_t cb = sizeof(DROPFILES) + sizeof(Char);
    for (const String& path : paths)
        cb += (path.size() + 1) * sizeof(Char);
    // The zero fill supplies the closing zero of the list, which the loop below does not write.
    HGLOBAL hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    if (hGlobal == nullptr)
        return nullptr;
    DROPFILES* pDrop = static_cast<DROPFILES*>(GlobalLock(hGlobal));
    // The offset from the start of the block to the first name, not a pointer.
    pDrop->pFiles = sizeof(DROPFILES);
    pDrop->pt = POINT{20, 20};
    pDrop->fNC = FALSE;
    pDrop->fWide = bWide;
    Char* p = reinterpret_cast<Char*>(reinterpret_cast<char*>(pDrop) + sizeof(DROPFILES));
    for (const String& path : paths)
    {
        memcpy(p, path.c_str(), (path.size() + 1) * sizeof(Char));
        p += path.size() + 1;
    }
    GlobalUnlock(hGlobal);
    return static_cast<HDROP>(hGlobal);
}
} // namespace

HDROP MakeDrop(const std::vector<std::string>& paths)
{
    return MakeDropOf(paths, FALSE);
}

HDROP MakeWideDrop(const std::vector<std::wstring>& paths)
{
    return MakeDropOf(paths, TRUE);
}

bool IsReleased(HDROP hDrop)
{
    // A live drop block has at least its header, so size 0 cannot mean an empty drop.
    return GlobalSize(hDrop) == 0;
}

// Without WINEPREFIX or a Unix path for the folder no link is made and m_strLink stays empty; the
// destructor then does nothing. The constructor reports no failure, so tests must ask IsMapped.
MappedDrive::MappedDrive(char chLetter, const std::string& folder) : m_chLetter(chLetter)
{
    char szPrefix[MAX_PATH] = "";
    std::string target = ts::UnixPath(folder);
    if (GetEnvironmentVariableA("WINEPREFIX", szPrefix, MAX_PATH) == 0 || target.empty())
        return;
    // Wine names its drive links in lower case, and the Linux file system tells the cases apart.
    m_strLink = std::string(szPrefix) + "/dosdevices/" + static_cast<char>(tolower(chLetter)) + ":";
    // A link left from before must go first: ln would follow it and put the new link inside the
    // folder it leads to.
    ts::RunAndWait("Z:\\bin\\rm -f " + ts::Quote(m_strLink), 5000);
    ts::RunAndWait("Z:\\bin\\ln -s " + ts::Quote(target) + " " + ts::Quote(m_strLink), 5000);
    gui::WaitFor([&] { return IsMapped(); }, 5000);
}

MappedDrive::~MappedDrive()
{
    if (!m_strLink.empty())
        ts::RunAndWait("Z:\\bin\\rm -f " + ts::Quote(m_strLink), 5000);
}

bool MappedDrive::IsMapped() const
{
    return !m_strLink.empty() && ts::Exists(Root());
}

std::string WindowText(HWND hWnd)
{
    // Text beyond 1023 bytes is cut off.
    char szText[1024] = "";
    GetWindowTextA(hWnd, szText, sizeof(szText));
    return szText;
}

void SetText(HWND hWnd, const std::string& text)
{
    SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND WaitForOpenDialog(DWORD dwThreadId)
{
    std::string title = guitest::Text("添加文件...");
    return WaitForDialogWhere(dwThreadId, [&](HWND hWnd) { return WindowText(hWnd) == title; });
}

HWND WaitForBrowser(DWORD dwThreadId)
{
    const int kTree = 0x3741;
    return WaitForDialogWhere(dwThreadId, [&](HWND hWnd) { return GetDlgItem(hWnd, kTree) != nullptr; });
}

// The browse button tells this dialog from the rename dialog, which also has a source field.
HWND WaitForUpdateDlg(DWORD dwThreadId)
{
    return WaitForDialogWhere(dwThreadId, [](HWND hWnd) {
        return GetDlgItem(hWnd, IDC_SOURCE) != nullptr && GetDlgItem(hWnd, IDC_BROWSE) != nullptr;
    });
}

HWND WaitForRenameDlg(DWORD dwThreadId)
{
    return WaitForDialogWhere(dwThreadId, [](HWND hWnd) {
        // Asking for the browse button to be absent keeps the update dialog from being taken for
        // this one.
        return GetDlgItem(hWnd, IDC_SOURCE) != nullptr && GetDlgItem(hWnd, IDC_TARGET_NAME) != nullptr &&
               GetDlgItem(hWnd, IDC_BROWSE) == nullptr;
    });
}

bool operator==(const EntryInfo& a, const EntryInfo& b)
{
    return a.source == b.source && a.target == b.target && a.nAction == b.nAction;
}

std::ostream& operator<<(std::ostream& os, const EntryInfo& entry)
{
    static const char* const kActions[] = {"?", "rename", "delete", "move", "replace"};
    // Values outside 1 to 4 fall back to index 0 and print as a question mark, so a bad action
    // still gives a readable test failure.
    int n = entry.nAction >= 1 && entry.nAction <= 4 ? entry.nAction : 0;
    return os << "{" << kActions[n] << " \"" << entry.source << "\" -> \"" << entry.target << "\"}";
}

void AddTest::SetUp()
{
    MainDlgTest::SetUp();
    // The fakes are in place before the dialog starts, so no command can reach the system's
    // choosers.
    m_choosers.reset(new Choosers);
    StartDialog();
}

void AddTest::TearDown()
{
    // The reverse of SetUp: the fakes go only after the base class has finished its teardown.
    MainDlgTest::TearDown();
    m_choosers.reset();
}

// Returns before the command has run, so answers must be queued beforehand and results read only
// after ExpectIdle or the dialog the command opens.
void AddTest::Command(UINT nId)
{
    gui::PostCommand(m_hDlg, nId);
}

std::vector<EntryInfo> AddTest::Entries()
{
    std::vector<EntryInfo> entries;
    // The strings are copied out inside the call, so nothing returned points into the list. A row
    // without an entry is left out, which can make the result shorter than the list.
    OnDialog([&](CMainDlg& dlg) {
        for (int nItem = 0; nItem < DialogTestAccess::List(dlg).GetItemCount(); ++nItem)
        {
            const CFileEntry* pEntry = DialogTestAccess::List(dlg).GetEntry(nItem);
            if (pEntry != nullptr)
                entries.push_back({pEntry->m_strSource, pEntry->m_strTarget, pEntry->m_nAction});
        }
    });
    return entries;
}

// The main dialog must be the only one left, so a rename or update dialog still open fails the
// test as well, and the failure text names the last window found.
void AddTest::ExpectIdle()
{
    ExpectNoMessageBox();
    std::vector<HWND> dialogs = gui::Dialogs(UiThreadId());
    EXPECT_EQ(dialogs, std::vector<HWND>{m_hDlg}) << "a window is still open: "
                                                  << (dialogs.empty() ? std::string() : WindowText(dialogs.back()));
}
} // namespace addtest
