// Loads a DLL and keeps running, so that the process dialog finds it; built three times:
//   proc_window   a hidden top-level window that closes on WM_CLOSE
//   proc_nowindow no window at all (user32 is not even touched)
//   proc_stubborn a hidden top-level window that ignores WM_CLOSE
// Usage: <exe> <dll> <ready marker> [lifetime in seconds, default 120]
// The marker appears once the DLL is loaded (and the window exists) and holds "<process id> <base>", the base
// address of the executable as the list shows it, "0x%08I64X"; it is written under another name first, so that it is whole once seen.
// Every variant ends by itself when its lifetime is over.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
#if defined(LOADER_WINDOW) || defined(LOADER_STUBBORN)
LRESULT CALLBACK LoaderWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_TIMER:
        DestroyWindow(hWnd);
        return 0;
#ifdef LOADER_STUBBORN
    case WM_CLOSE:
        return 0;
#endif
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
}
#endif

bool WriteMarker(const char* pszMarker)
{
    char szText[64];
    snprintf(szText, sizeof(szText), "%lu 0x%08llX", GetCurrentProcessId(),
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetModuleHandleA(nullptr))));
    std::string partial = std::string(pszMarker) + ".partial";
    HANDLE hFile = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    ::WriteFile(hFile, szText, static_cast<DWORD>(strlen(szText)), &dwWritten, nullptr);
    CloseHandle(hFile);
    return MoveFileExA(partial.c_str(), pszMarker, MOVEFILE_REPLACE_EXISTING) != FALSE;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    DWORD dwLifetimeMs = (argc > 3 ? static_cast<DWORD>(atoi(argv[3])) : 120) * 1000;
    if (LoadLibraryA(argv[1]) == nullptr)
        return 3;

#if defined(LOADER_WINDOW) || defined(LOADER_STUBBORN)
    WNDCLASSA wc = {};
    wc.lpfnWndProc = LoaderWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TrivalenTestLoader";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowA(wc.lpszClassName, "loader", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                              nullptr);
    if (hWnd == nullptr)
        return 4;
    SetTimer(hWnd, 1, dwLifetimeMs, nullptr);
    if (!WriteMarker(argv[2]))
        return 5;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
#else
    if (!WriteMarker(argv[2]))
        return 5;
    Sleep(dwLifetimeMs);
#endif
    return 0;
}
