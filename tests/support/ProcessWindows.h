#pragma once

#include <windows.h>

#include <vector>

namespace ts
{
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

// The visible top-level windows of a process, topmost first. Header-only, so that the drivers built without the
// test library find windows the same way.
inline std::vector<HWND> VisibleWindowsOf(DWORD dwProcessId)
{
    detail::WindowsOf search = {dwProcessId, {}};
    EnumWindows(detail::CollectVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.windows;
}
} // namespace ts
