#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

// Finding the top-level windows of another process and telling its dialogs from its message boxes. Header-only, so
// that the drivers built without the test library find windows the same way.
namespace ts
{
inline bool IsDialog(HWND hWnd)
{
    char szClass[16] = "";
    GetClassNameA(hWnd, szClass, sizeof(szClass));
    return strcmp(szClass, "#32770") == 0;
}

// A message box is a dialog with this static text; that tells it from the program's own dialogs.
const int kMessageBoxTextId = 0xFFFF;

inline bool IsMessageBox(HWND hWnd)
{
    return IsDialog(hWnd) && GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
}

namespace detail
{
struct WindowsOf
{
    DWORD dwProcessId;
    std::vector<HWND> windows;
};

inline BOOL CALLBACK CollectVisibleWindowOf(HWND hWnd, LPARAM lParam)
{
    WindowsOf* pSearch = reinterpret_cast<WindowsOf*>(lParam);
    DWORD dwOwner = 0;
    GetWindowThreadProcessId(hWnd, &dwOwner);
    if (dwOwner == pSearch->dwProcessId && IsWindowVisible(hWnd))
        pSearch->windows.push_back(hWnd);
    return TRUE;
}
} // namespace detail

// The visible top-level windows of a process, topmost first.
inline std::vector<HWND> VisibleWindowsOf(DWORD dwProcessId)
{
    detail::WindowsOf search = {dwProcessId, {}};
    EnumWindows(detail::CollectVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.windows;
}
} // namespace ts
