/*
 * Reads a window's DPI through an entry point looked up at run time, with the device context as
 * fallback.
 */
#include "framework/Dpi.h"

#include "framework/SystemCalls.h"

UINT GetWindowDpi(HWND hWnd)
{
    typedef UINT(WINAPI * PFNGETDPIFORWINDOW)(HWND);
    static PFNGETDPIFORWINDOW pfnGetDpiForWindow = GetSystemProc<PFNGETDPIFORWINDOW>("user32.dll", "GetDpiForWindow");
    UINT nDpi = pfnGetDpiForWindow != nullptr && hWnd != nullptr ? pfnGetDpiForWindow(hWnd) : 0;
    // Also reached for a null window, where GetDC(nullptr) gives the screen's context.
    if (nDpi == 0)
    {
        HDC hDC = GetDC(hWnd);
        if (hDC != nullptr)
        {
            nDpi = static_cast<UINT>(GetDeviceCaps(hDC, LOGPIXELSY));
            ReleaseDC(hWnd, hDC);
        }
    }
    return nDpi != 0 ? nDpi : 96;
}
