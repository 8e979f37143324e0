// Holds a file open without sharing until it is ended, so that the tests meet a real sharing violation; or holds
// a named mutex ("mutex:<name>"), or an event of that name ("event:<name>"), so that they meet another process
// in the way of the program's lock.
// Usage: holder <file> | mutex:<name> | event:<name> <ready marker> [window]
// The marker is created once the object is held. With "window" a hidden window lets a restart end the holder,
// as it ends every program that has a window.
#include <windows.h>

#include <cstring>
#include <string>

namespace
{
const UINT kLifetimeMs = 180 * 1000;

LRESULT CALLBACK HolderWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_TIMER || uMsg == WM_CLOSE)
    {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
// A name that exists already is someone else's, of no use to the test. A file is opened through the wide call, so
// that a path past MAX_PATH opens too; the ANSI arguments are UTF-8 under the program's manifest, which the holder
// carries.
HANDLE Hold(const char* pszWhat)
{
    HANDLE h;
    if (strncmp(pszWhat, "mutex:", 6) == 0)
        h = CreateMutexA(nullptr, TRUE, pszWhat + 6);
    else if (strncmp(pszWhat, "event:", 6) == 0)
        h = CreateEventA(nullptr, TRUE, FALSE, pszWhat + 6);
    else
    {
        std::wstring path(MultiByteToWideChar(CP_ACP, 0, pszWhat, -1, nullptr, 0), L'\0');
        MultiByteToWideChar(CP_ACP, 0, pszWhat, -1, &path[0], static_cast<int>(path.size()));
        path.resize(path.empty() ? 0 : path.size() - 1);
        if (path.size() >= MAX_PATH - 12 && path.compare(0, 4, L"\\\\?\\") != 0)
            path = L"\\\\?\\" + path;
        return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    return h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? nullptr : h;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    HANDLE hFile = Hold(argv[1]);
    if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE)
        return 3;
    HANDLE hReady = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hReady == INVALID_HANDLE_VALUE)
        return 4;
    CloseHandle(hReady);

    if (argc > 3 && strcmp(argv[3], "window") == 0)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HolderWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TrivalenTestHolder";
        RegisterClassA(&wc);
        HWND hWnd = CreateWindowA(wc.lpszClassName, "holder", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        SetTimer(hWnd, 1, kLifetimeMs, nullptr);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
    }
    else
    {
        Sleep(kLifetimeMs);
    }
    CloseHandle(hFile);
    return 0;
}
