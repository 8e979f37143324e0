#pragma once

#include <windows.h>

#include <string>

// Writes text to a standard handle that the caller gave the process: a console, a file or a pipe. FALSE where the
// process has no such handle or the handle takes nothing. A program of the window subsystem never gets a console of
// its own, so what it writes goes only where its caller looks. Line ends become CR LF. Kernel calls only, so that a
// window-less run needs no window library for it. Names in the text may hold the escapes of NameFromWide: a console
// shows them whole; a file or a pipe gets the ANSI code page's bytes, with their display form (NameForDisplay).
BOOL WriteStdHandle(DWORD nStdHandle, const std::string& text);
