// The folder-delete add command of the real main dialog, for bench/main-window.sh.
//   add_folder <folder> <rows>  runs the dialog, chooses the command with the folder as the browser's
//                               answer, and prints "<rows> <microseconds> <expansion microseconds> <common
//                               controls' major version>": from the command to the moment the list has <rows> rows
//                               and has been drawn, and of the folder's expansion alone (the walk and the entries),
//                               timed once before
// The folder browser is answered through the program's own seam: a real one would measure the shell.
#include "bench/CommonControls.h"
#include "engine/BatchRun.h"
#include "framework/App.h"
#include "resource.h"
#include "tests/support/SystemCallOverride.h"
#include "ui/FolderBrowser.h"
#include "ui/MainDlg.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string g_folder;
int g_nRows = 0;
int g_nExitCode = 1;
long long g_llExpansionUs = 0;
LPITEMIDLIST g_pidlFolder = nullptr;

// The item is made before the clock starts: the shell's first use of its namespace is the browser's cost, not the
// command's.
LPITEMIDLIST WINAPI AnswerBrowser(BROWSEINFOA*)
{
    LPITEMIDLIST pidl = g_pidlFolder;
    g_pidlFolder = nullptr;
    return pidl;
}

struct CFind
{
    DWORD dwThreadId;
    HWND hDlg;
};

BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam)
{
    CFind* pFind = reinterpret_cast<CFind*>(lParam);
    if (GetDlgItem(hWnd, IDC_FILELIST) == nullptr || !IsWindowVisible(hWnd))
        return TRUE;
    pFind->hDlg = hWnd;
    return FALSE;
}

DWORD WINAPI Drive(void* pParam)
{
    CFind find = {static_cast<DWORD>(reinterpret_cast<UINT_PTR>(pParam)), nullptr};
    for (int nTry = 0; find.hDlg == nullptr && nTry < 30000; ++nTry)
    {
        EnumThreadWindows(find.dwThreadId, FindDialog, reinterpret_cast<LPARAM>(&find));
        if (find.hDlg == nullptr)
            Sleep(1);
    }
    if (find.hDlg == nullptr)
    {
        fprintf(stderr, "the main dialog did not appear\n");
        ExitProcess(1);
    }
    HWND hList = GetDlgItem(find.hDlg, IDC_FILELIST);
    // The start-up load is posted by the dialog's initialisation; a sent message comes back after it.
    SendMessageA(find.hDlg, WM_NULL, 0, 0);
    if (SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0) != 0)
    {
        fprintf(stderr, "the list is not empty at start\n");
        ExitProcess(1);
    }
    UpdateWindow(hList);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    PostMessageA(find.hDlg, WM_COMMAND, MAKEWPARAM(ID_ADD_FOLDER_DELETE, 0), 0);
    // Sent messages wait until the command's handler has returned.
    LRESULT nCount = 0;
    for (int nTry = 0; nTry < 600000 && (nCount = SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)) < g_nRows; ++nTry)
        Sleep(1);
    UpdateWindow(hList);
    QueryPerformanceCounter(&end);
    long long llUs = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
    printf("%ld %lld %lld %lu\n", static_cast<long>(nCount), llUs, g_llExpansionUs, LoadedCommonControlsMajor());
    fflush(stdout);
    g_nExitCode = nCount == g_nRows ? 0 : 1;
    // Rows of a list of work make the dialog ask before it closes; nothing here needs an orderly end.
    ExitProcess(g_nExitCode);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: add_folder <folder> <rows>\n");
        return 2;
    }
    g_folder = argv[1];
    g_nRows = atoi(argv[2]);
    ts::SystemCallOverride browser(&CSystemCalls::pfnBrowseForFolder, AnswerBrowser);
    OleInitialize(nullptr);
    g_pidlFolder = ILCreateFromPathA(g_folder.c_str());
    char szPath[MAX_PATH];
    if (g_pidlFolder == nullptr || !SHGetPathFromIDListA(g_pidlFolder, szPath))
    {
        fprintf(stderr, "no item for %s\n", g_folder.c_str());
        return 1;
    }
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    CEntryArray entries;
    BOOL bExpanded = AddFolderForDelete(entries, g_folder.c_str());
    size_t nEntries = entries.size();
    FreeEntries(entries);
    QueryPerformanceCounter(&end);
    if (!bExpanded || static_cast<int>(nEntries) != g_nRows)
    {
        fprintf(stderr, "the expansion gave %u entries\n", static_cast<unsigned>(nEntries));
        return 1;
    }
    g_llExpansionUs = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;

    CWinApp app;
    app.m_hInstance = GetModuleHandleA(nullptr);
    app.m_strAppName = "Trivalen";
    app.SetRegistryKey(IDS_REGISTRY_KEY);
    CMainDlg dlg;
    app.m_pMainWnd = &dlg;
    HANDLE hDriver = CreateThread(nullptr, 0, Drive, reinterpret_cast<void*>(static_cast<UINT_PTR>(GetCurrentThreadId())),
                                  0, nullptr);
    if (hDriver == nullptr)
        return 1;
    dlg.DoModal();
    return g_nExitCode;
}
