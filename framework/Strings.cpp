#include "framework/Strings.h"

#include "framework/App.h"

#include <cstdio>
#include <vector>

std::string LoadStdString(UINT nId)
{
    // With a zero length LoadStringW hands out the resource's own text, so no length limit applies.
    const wchar_t* pText = nullptr;
    int nLength = LoadStringW(AfxGetResourceHandle(), nId, reinterpret_cast<LPWSTR>(&pText), 0);
    if (nLength <= 0 || pText == nullptr)
        return std::string();
    int nBytes = WideCharToMultiByte(CP_ACP, 0, pText, nLength, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return std::string();
    std::string text(nBytes, '\0');
    WideCharToMultiByte(CP_ACP, 0, pText, nLength, &text[0], nBytes, nullptr, nullptr);
    return text;
}

std::string FormatStringV(const char* pszFormat, va_list args)
{
    std::vector<char> buffer(512);
    for (;;)
    {
        va_list copy;
        va_copy(copy, args);
        int n = _vsnprintf(buffer.data(), buffer.size(), pszFormat, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(n >= 0 ? static_cast<size_t>(n) + 1 : buffer.size() * 2);
    }
}

std::string FormatString(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::string s = FormatStringV(pszFormat, args);
    va_end(args);
    return s;
}

void TruncateMultiByte(std::string& s, size_t nMaxBytes)
{
    if (s.size() <= nMaxBytes)
        return;
    size_t nKeep = 0;
    while (nKeep < nMaxBytes)
    {
        size_t nChar = IsDBCSLeadByte(static_cast<BYTE>(s[nKeep])) && nKeep + 1 < s.size() ? 2 : 1;
        if (nKeep + nChar > nMaxBytes)
            break;
        nKeep += nChar;
    }
    s.resize(nKeep);
}
