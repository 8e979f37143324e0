#include "framework/Strings.h"

#include "framework/App.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// A string-table block holds 16 texts, each a count of UTF-16 characters followed by as many characters,
// without a terminator.
std::string TextFromBlock(const void* pBlock, DWORD cbBlock, UINT nId)
{
    if (pBlock == nullptr)
        return std::string();
    const WCHAR* p = static_cast<const WCHAR*>(pBlock);
    const WCHAR* pEnd = p + cbBlock / sizeof(WCHAR);
    for (UINT nSkip = nId % 16; nSkip > 0 && p < pEnd; --nSkip)
        p += 1 + *p;
    if (p >= pEnd || *p == 0 || *p > pEnd - p - 1)
        return std::string();
    return WideToAnsi(p + 1, *p);
}

UINT BlockOf(UINT nId)
{
    return nId / 16 + 1;
}
} // namespace

std::string WideToAnsi(const WCHAR* pText, size_t nLength)
{
    // Unlike the wide string functions, this conversion works on Windows 9x/Me as well.
    int nBytes = WideCharToMultiByte(CP_ACP, 0, pText, static_cast<int>(nLength), nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return std::string();
    std::string text(nBytes, '\0');
    WideCharToMultiByte(CP_ACP, 0, pText, static_cast<int>(nLength), &text[0], nBytes, nullptr, nullptr);
    return text;
}

std::wstring AnsiToWide(const std::string& text)
{
    int nWide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (nWide <= 0)
        return std::wstring();
    std::wstring wide(nWide, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], nWide);
    return wide;
}

std::string LoadStdString(UINT nId)
{
    DWORD cbBlock = 0;
    const void* pBlock = LoadResourceData(AfxGetResourceHandle(), RT_STRING, BlockOf(nId), &cbBlock);
    return TextFromBlock(pBlock, cbBlock, nId);
}

std::string LoadStdString(UINT nId, LANGID wLanguage)
{
    DWORD cbBlock = 0;
    const void* pBlock = FindResourceData(AfxGetResourceHandle(), RT_STRING, BlockOf(nId), wLanguage, &cbBlock);
    return TextFromBlock(pBlock, cbBlock, nId);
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

namespace
{
// What the ANSI code page says of each byte, asked once: the code page does not change while the program runs, and
// the paths of a big folder would ask it for every character.
struct CCodePageBytes
{
    CCodePageBytes()
    {
        for (int c = 0; c < 256; ++c)
        {
            bLead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE;
            // The kernel's mapping, not the window library's CharUpperBuffA, which a window-less run must not load;
            // the system locale's code page is the ANSI one.
            char chByte = static_cast<char>(c), chUpper = chByte;
            chFolded[c] = LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, &chByte, 1, &chUpper, 1) == 1 ? chUpper
                                                                                                             : chByte;
        }
    }
    bool bLead[256];
    char chFolded[256];
};

const CCodePageBytes& CodePageBytes()
{
    static const CCodePageBytes bytes;
    return bytes;
}

bool IsLeadByte(char c)
{
    return CodePageBytes().bLead[static_cast<unsigned char>(c)];
}

// The length of the character at p: 2 for a lead byte with its trail byte, else 1.
size_t CharLength(const char* p)
{
    return IsLeadByte(*p) && p[1] != '\0' ? 2 : 1;
}

char FoldCase(char c)
{
    return CodePageBytes().chFolded[static_cast<unsigned char>(c)];
}
} // namespace

const char* NextCharMultiByte(const char* p)
{
    return *p == '\0' ? p : p + CharLength(p);
}

void TruncateMultiByte(std::string& s, size_t nMaxBytes)
{
    if (s.size() <= nMaxBytes)
        return;
    size_t nKeep = 0;
    while (nKeep < nMaxBytes)
    {
        size_t nChar = IsLeadByte(s[nKeep]) && nKeep + 1 < s.size() ? 2 : 1;
        if (nKeep + nChar > nMaxBytes)
            break;
        nKeep += nChar;
    }
    s.resize(nKeep);
}

const char* FindCharMultiByte(const char* psz, char c)
{
    for (const char* p = psz; *p != '\0'; p += CharLength(p))
    {
        if (*p == c)
            return p;
    }
    return nullptr;
}

const char* FindLastCharMultiByte(const char* psz, char c)
{
    const char* pFound = nullptr;
    for (const char* p = psz; *p != '\0'; p += CharLength(p))
    {
        if (*p == c)
            pFound = p;
    }
    return pFound;
}

const char* FindTextMultiByte(const char* psz, const char* pszFind)
{
    size_t n = strlen(pszFind);
    for (const char* p = psz; *p != '\0'; p += CharLength(p))
    {
        if (strncmp(p, pszFind, n) == 0)
            return p;
    }
    return nullptr;
}


std::string FoldCaseMultiByte(const char* psz)
{
    std::string key;
    key.reserve(strlen(psz));
    for (const char* p = psz; *p != '\0';)
    {
        if (CharLength(p) == 2)
        {
            key.append(p, 2);
            p += 2;
        }
        else
        {
            key.push_back(FoldCase(*p));
            ++p;
        }
    }
    return key;
}

int CompareNoCaseMultiByte(const char* pszA, const char* pszB)
{
    const char* a = pszA;
    const char* b = pszB;
    while (*a != '\0' && *b != '\0')
    {
        size_t nA = CharLength(a), nB = CharLength(b);
        if (nA != nB)
            return nA < nB ? -1 : 1;
        if (nA == 2)
        {
            int n = memcmp(a, b, 2);
            if (n != 0)
                return n;
        }
        else
        {
            unsigned char cA = static_cast<unsigned char>(FoldCase(*a)), cB = static_cast<unsigned char>(FoldCase(*b));
            if (cA != cB)
                return cA < cB ? -1 : 1;
        }
        a += nA;
        b += nB;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
