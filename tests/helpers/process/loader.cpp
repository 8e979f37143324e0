// Loads a DLL and keeps running, so that the process dialog finds it; built three times:
//   proc_window   a hidden top-level window that closes on WM_CLOSE
//   proc_nowindow no window at all (user32 is not even touched)
//   proc_stubborn a hidden top-level window that ignores WM_CLOSE
// Usage: <exe> <dll> <ready marker> [lifetime in seconds, default 120] [a file to hold open, shared]
// The marker (Marker.h) appears once the DLL is loaded and the window exists.
// Every variant ends by itself when its lifetime is over.
#include "Marker.h"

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    DWORD dwLifetimeMs = (argc > 3 ? static_cast<DWORD>(atoi(argv[3])) : 120) * 1000;
    if (LoadLibraryA(argv[1]) == nullptr)
        return 3;
    if (argc > 4 && CreateFileA(argv[4], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr) == INVALID_HANDLE_VALUE)
        return 6;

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
