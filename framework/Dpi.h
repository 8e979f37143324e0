#pragma once

#include <windows.h>

// Sent where the system scales per monitor: to a top-level window that moved to a monitor of another DPI, then to
// each of its children once the parent has handled it.
const UINT kWmDpiChanged = 0x02E0;
const UINT kWmDpiChangedAfterParent = 0x02E3;

// The pixels per inch that a window is drawn at: its monitor's where the system scales per monitor (Windows 10
// version 1607 and later), else the system's; 96 where neither can be read.
UINT GetWindowDpi(HWND hWnd);

// A length in pixels given for 96 pixels per inch, at nDpi.
inline int ScaleToDpi(int nPixels, UINT nDpi)
{
    return MulDiv(nPixels, static_cast<int>(nDpi), 96);
}
