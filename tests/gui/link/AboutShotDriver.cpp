// Starts trivalen.exe, opens its About box from the main dialog and reports where the box stands, so that a
// script can take the picture; then waits for trivalen.exe, which the script ends with the Wine session.
// Usage: about_shot_driver.exe <trivalen.exe> <rectangle file>
#include "resource.h"
#include "tests/support/ProcessWindows.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
// A visible window of the process that holds a control with this number; the captions differ by language.
HWND WaitForWindow(DWORD dwProcessId, int nControlId)
{
    for (int i = 0; i < 1500; ++i)
    {
        for (HWND hWnd : ts::VisibleWindowsOf(dwProcessId))
        {
            if (GetDlgItem(hWnd, nControlId) != nullptr)
                return hWnd;
        }
        Sleep(20);
    }
    return nullptr;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (__argc < 3)
        return 2;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string cmd = std::string("\"") + __argv[1] + "\"";
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 3;
    CloseHandle(pi.hThread);

    int nResult = 4;
    HWND hMain = WaitForWindow(pi.dwProcessId, IDC_FILELIST);
    if (hMain != nullptr)
    {
        PostMessageA(hMain, WM_COMMAND, MAKEWPARAM(IDC_ABOUT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hMain, IDC_ABOUT)));
        HWND hAbout = WaitForWindow(pi.dwProcessId, IDC_VERSION);
        if (hAbout != nullptr)
        {
            RedrawWindow(hAbout, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            RECT rect;
            GetWindowRect(hAbout, &rect);
            FILE* pFile = fopen(__argv[2], "w");
            if (pFile != nullptr)
            {
                fprintf(pFile, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
                fclose(pFile);
            }
            nResult = 0;
        }
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    return nResult;
}
