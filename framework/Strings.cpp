#include "framework/Strings.h"

#include "framework/SystemCalls.h"

#include <cstdio>
#include <cstring>
#include <vector>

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
// The unit that an escape's four hex digits at p stand for; -1 when they are not four upper-case hex digits.
long EscapedUnit(const char* p)
{
    long nUnit = 0;
    for (int i = 0; i < 4; ++i)
    {
        char c = p[i];
        int nDigit = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
        if (nDigit < 0)
            return -1;
        nUnit = nUnit * 16 + nDigit;
    }
    return nUnit;
}
} // namespace

std::wstring NameToWide(const char* pszName)
{
    std::string name = pszName ? pszName : "";
    if (name.find(kNameEscape) == std::string::npos)
        return AnsiToWide(name);
    std::wstring wide;
    size_t nRun = 0;
    for (size_t i = 0; i <= name.size(); ++i)
    {
        long nUnit = i < name.size() && name[i] == kNameEscape && i + 5 <= name.size() ? EscapedUnit(&name[i + 1]) : -1;
        if (nUnit < 0 && i < name.size())
            continue;
        wide += AnsiToWide(name.substr(nRun, i - nRun));
        if (nUnit >= 0)
        {
            wide += static_cast<WCHAR>(nUnit);
            i += 4;
        }
        nRun = i + 1;
    }
    return wide;
}

std::wstring NameToWide(const std::string& name)
{
    return NameToWide(name.c_str());
}

std::string NameFromWide(const WCHAR* pName, size_t nLength)
{
    std::wstring original(pName, nLength);
    std::string whole = WideToAnsi(pName, nLength);
    if (NameToWide(whole) == original)
        return whole;
    std::string name;
    for (size_t i = 0; i < nLength;)
    {
        size_t nUnits = IS_HIGH_SURROGATE(pName[i]) && i + 1 < nLength && IS_LOW_SURROGATE(pName[i + 1]) ? 2 : 1;
        std::string part = WideToAnsi(pName + i, nUnits);
        if (!part.empty() && part.find(kNameEscape) == std::string::npos &&
            AnsiToWide(part) == original.substr(i, nUnits))
            name += part;
        else
        {
            for (size_t j = i; j < i + nUnits; ++j)
                name += FormatString("%c%04X", kNameEscape, static_cast<unsigned>(pName[j]));
        }
        i += nUnits;
    }
    return name;
}

std::string NameFromWide(const std::wstring& name)
{
    return NameFromWide(name.c_str(), name.size());
}

BOOL HasNameEscape(const char* pszName)
{
    return pszName != nullptr && strchr(pszName, kNameEscape) != nullptr;
}

BOOL HasControlCharacter(const char* psz)
{
    // No lead or trail byte of any code page, nor a byte of a UTF-8 sequence, lies below 0x20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(psz ? psz : ""); *p != '\0'; ++p)
    {
        if (*p < 0x20)
            return TRUE;
    }
    return FALSE;
}

std::string NameForDisplay(const std::string& name)
{
    if (!HasNameEscape(name.c_str()))
        return name;
    std::string shown;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (name[i] == kNameEscape && i + 5 <= name.size())
        {
            shown += '?';
            i += 4;
        }
        else
            shown += name[i];
    }
    return shown;
}

namespace
{
typedef int(WINAPI* PFN_LCMAP_STRING_W)(LCID lcid, DWORD dwFlags, LPCWSTR pszSource, int cchSource, LPWSTR pszTarget,
                                        int cchTarget);

// What the ANSI code page says of each byte, asked once: the code page does not change while the program runs, and
// the paths of a big folder would ask it for every character.
struct CCodePageBytes
{
    CCodePageBytes()
    {
        bUtf8 = GetACP() == CP_UTF8;
        // A stub on 9x/Me, so looked up and asked on the NT line only; null elsewhere.
        pfnMapWide = IsNtPlatform() ? GetSystemProc<PFN_LCMAP_STRING_W>("kernel32.dll", "LCMapStringW") : nullptr;
        for (int c = 0; c < 256; ++c)
        {
            bLead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE;
            // The kernel's mapping, not the window library's CharUpperBuffA, which a window-less run must not load;
            // the system locale's code page is the ANSI one.
            // Under UTF-8 a byte from 0x80 on is no character of its own.
            char chByte = static_cast<char>(c), chUpper = chByte;
            bool bMapped = (!bUtf8 || c < 0x80) &&
                           LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, &chByte, 1, &chUpper, 1) == 1;
            chFolded[c] = bMapped ? chUpper : chByte;
        }
    }
    bool bUtf8;
    PFN_LCMAP_STRING_W pfnMapWide;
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

// How many bytes a UTF-8 sequence that starts with c has; 1 for any other byte.
size_t Utf8SequenceLength(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    return c >= 0xF0 && c <= 0xF4 ? 4 : 1;
}

// The length of the character at p: a lead byte with its trail byte, or a whole UTF-8 sequence; else 1.
size_t CharLength(const char* p)
{
    if (CodePageBytes().bUtf8)
    {
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(*p));
        for (size_t i = 1; i < n; ++i)
        {
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
                return 1;
        }
        return n;
    }
    return IsLeadByte(*p) && p[1] != '\0' ? 2 : 1;
}

char FoldCase(char c)
{
    return CodePageBytes().chFolded[static_cast<unsigned char>(c)];
}

// Plain ASCII, which folds byte by byte alike in every code page and on both lines.
bool IsPlainAscii(const char* psz)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(psz); *p != 0; ++p)
    {
        if (*p >= 0x80 || *p == static_cast<unsigned char>(kNameEscape))
            return false;
    }
    return true;
}

char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The string is text of the code page (escapes aside): bytes that spell no character would all read as one
// replacement character, so such strings are compared by their bytes.
bool IsValidText(const char* psz)
{
    for (const char* p = psz; *p != '\0';)
    {
        const char* pRun = p;
        while (*p != '\0' && *p != kNameEscape)
            ++p;
        if (p > pRun && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pRun, static_cast<int>(p - pRun), nullptr,
                                            0) == 0)
            return false;
        if (*p == kNameEscape)
            ++p;
    }
    return true;
}

// The NT line's key: the UTF-16 upper case that the file system compares, as the system's own mapping gives it.
std::wstring FoldWide(const char* psz)
{
    std::wstring wide = NameToWide(psz);
    if (wide.empty())
        return wide;
    std::wstring folded(wide.size(), L'\0');
    int n = CodePageBytes().pfnMapWide(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, wide.c_str(),
                                       static_cast<int>(wide.size()), &folded[0], static_cast<int>(folded.size()));
    return n == static_cast<int>(wide.size()) ? folded : wide;
}

// The 9x/Me line's comparison: single-byte letters folded by the code page, double-byte characters exactly.
int CompareNoCaseBytes(const char* pszA, const char* pszB)
{
    const char* a = pszA;
    const char* b = pszB;
    while (*a != '\0' && *b != '\0')
    {
        size_t nA = CharLength(a), nB = CharLength(b);
        if (nA != nB)
            return nA < nB ? -1 : 1;
        if (nA > 1)
        {
            int n = memcmp(a, b, nA);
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
        size_t nChar = CharLength(s.c_str() + nKeep);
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
    bool bAscii = IsPlainAscii(psz);
    if (CodePageBytes().pfnMapWide != nullptr && (bAscii || IsValidText(psz)))
    {
        // Two bytes a unit, so that a plain name and one with other letters share one kind of key; the bytes'
        // keys below begin otherwise.
        key.push_back('W');
        if (bAscii)
        {
            key.reserve(1 + 2 * strlen(psz));
            for (const char* p = psz; *p != '\0'; ++p)
            {
                key.push_back(FoldAscii(*p));
                key.push_back('\0');
            }
            return key;
        }
        for (WCHAR ch : FoldWide(psz))
        {
            key.push_back(static_cast<char>(ch & 0xFF));
            key.push_back(static_cast<char>(ch >> 8));
        }
        return key;
    }
    key.reserve(1 + strlen(psz));
    key.push_back('B');
    for (const char* p = psz; *p != '\0';)
    {
        size_t n = CharLength(p);
        if (n > 1)
            key.append(p, n);
        else
            key.push_back(FoldCase(*p));
        p += n;
    }
    return key;
}

int CompareNoCaseMultiByte(const char* pszA, const char* pszB)
{
    if (CodePageBytes().pfnMapWide == nullptr)
        return CompareNoCaseBytes(pszA, pszB);
    if (IsPlainAscii(pszA) && IsPlainAscii(pszB))
    {
        const char* a = pszA;
        const char* b = pszB;
        for (; *a != '\0' && FoldAscii(*a) == FoldAscii(*b); ++a, ++b)
        {
        }
        return static_cast<unsigned char>(FoldAscii(*a)) - static_cast<unsigned char>(FoldAscii(*b));
    }
    if (!IsValidText(pszA) || !IsValidText(pszB))
        return CompareNoCaseBytes(pszA, pszB);
    std::wstring a = FoldWide(pszA), b = FoldWide(pszB);
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}
