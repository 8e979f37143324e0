// Holds a file open without sharing until it is ended, so that the tests meet a real sharing violation.
// Usage: holder <file> <ready marker> [window]
// The marker is created once the file is held. With "window" a hidden window lets a restart end the holder,
// as it ends every program that has a window.
#include <windows.h>

#include <cstring>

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
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    HANDLE hFile = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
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
