#include "framework/StdHandle.h"

#include "framework/Strings.h"
#include "framework/SystemCalls.h"

namespace
{
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// A console shows UTF-16 exactly, whatever its own code page; Windows 9x/Me has only a stub of the call.
BOOL WriteConsoleText(HANDLE hConsole, const std::string& text)
{
    typedef BOOL(WINAPI * PFNWRITECONSOLEW)(HANDLE, const void*, DWORD, DWORD*, void*);
    auto pfnWriteConsoleW = GetSystemProc<PFNWRITECONSOLEW>("kernel32.dll", "WriteConsoleW");
    // Every name whole, also one that the code page cannot spell.
    std::wstring wide = NameToWide(text);
    DWORD nChars = static_cast<DWORD>(wide.size());
    if (pfnWriteConsoleW == nullptr || nChars == 0)
        return FALSE;
    DWORD dwWritten = 0;
    return pfnWriteConsoleW(hConsole, wide.data(), nChars, &dwWritten, nullptr) && dwWritten == nChars;
}
} // namespace

BOOL WriteStdHandle(DWORD nStdHandle, const std::string& text)
{
    HANDLE hOut = GetStdHandle(nStdHandle);
    if (hOut == nullptr || hOut == INVALID_HANDLE_VALUE)
        return FALSE;
    std::string out = WithCrLf(text);
    DWORD dwMode = 0;
    if (GetConsoleMode(hOut, &dwMode) && WriteConsoleText(hOut, out))
        return TRUE;
    // A file or a pipe takes the ANSI code page, in which the rest of the line is: under the program's UTF-8
    // setting every name is whole; under a code page of old, a character it lacks is a "?", as the system writes it.
    out = NameForDisplay(out);
    DWORD dwWritten = 0;
    return WriteFile(hOut, out.data(), static_cast<DWORD>(out.size()), &dwWritten, nullptr) &&
           dwWritten == out.size();
}
