#include "framework/StdHandle.h"

#include <vector>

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
    PFNWRITECONSOLEW pfnWriteConsoleW =
        reinterpret_cast<PFNWRITECONSOLEW>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteConsoleW"));
    int nChars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (pfnWriteConsoleW == nullptr || nChars <= 0)
        return FALSE;
    std::vector<WCHAR> wide(nChars);
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), nChars);
    DWORD dwWritten = 0;
    return pfnWriteConsoleW(hConsole, wide.data(), static_cast<DWORD>(nChars), &dwWritten, nullptr) &&
           dwWritten == static_cast<DWORD>(nChars);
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
    DWORD dwWritten = 0;
    return WriteFile(hOut, out.data(), static_cast<DWORD>(out.size()), &dwWritten, nullptr) &&
           dwWritten == out.size();
}
