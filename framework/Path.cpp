/*
 * Takes paths apart and joins them as text; only PathExists asks the file system. The functions
 * walk forward a whole character at a time, because a trail byte cannot be told from a backslash
 * when reading backward. Those that lengthen a path in a buffer check the result against MAX_PATH
 * before they write, so a failure leaves the buffer as it was.
 */
#include "framework/Path.h"

#include "framework/LongPath.h"
#include "framework/Strings.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Callers test for an empty path first. A true result means that the next byte starts a character
// of its own and may be compared with a colon.
bool IsSingleByte(const char* p)
{
    return NextCharMultiByte(p) == p + 1;
}

// Where the last character starts; the terminator of an empty path.
const char* LastChar(const char* pszPath)
{
    const char* pLast = pszPath;
    for (const char* p = pszPath; *p != '\0'; p = NextCharMultiByte(p))
        pLast = p;
    return pLast;
}

// What a ".." may not take away: "\\server\share", "C:\", "C:", "\" or nothing.
size_t RootLength(const char* pszPath)
{
    // Stops at the second backslash after the leading two, so "\\server\share\a" gives 14; a path
    // that ends earlier is root as a whole.
    if (pszPath[0] == '\\' && pszPath[1] == '\\')
    {
        int nSeparators = 0;
        const char* p = pszPath + 2;
        for (; *p != '\0'; p = NextCharMultiByte(p))
        {
            if (*p == '\\' && ++nSeparators == 2)
                break;
        }
        return static_cast<size_t>(p - pszPath);
    }
    // "C:\a" gives 3 and "C:a" gives 2, which keeps a path relative to the drive's current folder
    // distinct from one at its root.
    if (pszPath[0] != '\0' && IsSingleByte(pszPath) && pszPath[1] == ':')
        return pszPath[2] == '\\' ? 3 : 2;
    return pszPath[0] == '\\' ? 1 : 0;
}

// The drive ("C:") or the share ("\\server\share") that a path begins with; empty when it has neither.
std::string DriveOrShare(const char* pszPath)
{
    size_t nRoot = RootLength(pszPath);
    if (pszPath[0] == '\\' && pszPath[1] == '\\')
        return std::string(pszPath, nRoot);
    // Only the letter and colon are taken, so "C:\a" and "C:b" yield the same drive. A lone
    // backslash has a root length of 1 and yields nothing.
    return nRoot >= 2 ? std::string(pszPath, 2) : std::string();
}

std::vector<std::string> SplitComponents(const char* psz)
{
    std::vector<std::string> parts;
    // An empty text gives no parts; otherwise the first part must exist before the loop appends to
    // it.
    if (*psz != '\0')
        parts.emplace_back();
    for (const char* p = psz; *p != '\0';)
    {
        const char* pNext = NextCharMultiByte(p);
        if (*p == '\\')
            parts.emplace_back();
        else
            parts.back().append(p, pNext);
        p = pNext;
    }
    return parts;
}

BOOL CopyIfFits(char* pszPath, const std::string& result)
{
    // The buffer must hold MAX_PATH bytes. A result of 259 bytes fits with its terminator, one of
    // 260 does not.
    if (result.size() >= MAX_PATH)
        return FALSE;
    memcpy(pszPath, result.c_str(), result.size() + 1);
    return TRUE;
}
} // namespace

BOOL PathExists(const char* pszPath)
{
    // The error mode belongs to the whole process, so the former one is put back right after the
    // query.
    UINT uMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    DWORD dwAttributes = LongGetFileAttributes(pszPath ? pszPath : "");
    SetErrorMode(uMode);
    return dwAttributes != INVALID_FILE_ATTRIBUTES;
}

const char* FindFileName(const char* pszPath)
{
    const char* pName = pszPath;
    for (const char* p = pszPath; *p != '\0'; p = NextCharMultiByte(p))
    {
        // A separator at the end starts no new component, so "C:\a\" gives "a\" and "C:\" gives
        // the whole path.
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1] != '\0' && p[1] != '\\' && p[1] != '/')
            pName = p + 1;
    }
    return pName;
}

const char* FindExtension(const char* pszPath)
{
    const char* pDot = nullptr;
    const char* p = pszPath;
    for (; *p != '\0'; p = NextCharMultiByte(p))
    {
        // A dot in a folder name must not count: in "C:\a.b\c" the backslash discards it, and the
        // result is the terminator. RenameExtension relies on that to append there.
        if (*p == '\\' || *p == ' ')
            pDot = nullptr;
        else if (*p == '.')
            pDot = p;
    }
    return pDot != nullptr ? pDot : p;
}

BOOL IsRelativePath(const char* pszPath)
{
    // A double-byte first character cannot be a drive letter; null and empty paths count as
    // relative too.
    if (pszPath == nullptr || *pszPath == '\0' || !IsSingleByte(pszPath))
        return TRUE;
    return pszPath[0] != '\\' && pszPath[1] != ':';
}

BOOL IsRootPath(const char* pszPath)
{
    if (pszPath[0] == '\\' && pszPath[1] == '\0')
        return TRUE;
    if (pszPath[0] == '\\' && pszPath[1] == '\\')
    {
        int nSeparators = 0;
        for (const char* p = pszPath + 2; *p != '\0'; p = NextCharMultiByte(p))
        {
            // "\\server\share\" is therefore no root, and RemoveBackslash may shorten it, while
            // "\\server\" keeps its backslash.
            if (*p == '\\' && ++nSeparators == 2)
                return FALSE;
        }
        return TRUE;
    }
    return pszPath[0] != '\0' && IsSingleByte(pszPath) && pszPath[1] == ':' && pszPath[2] == '\\' &&
           pszPath[3] == '\0';
}

BOOL RemoveFileSpec(std::string& path)
{
    // Works on a writable copy of any length, then takes the text up to the cut.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    BOOL bCut = RemoveFileSpec(buffer.data());
    path = buffer.data();
    return bCut;
}

BOOL RemoveFileSpec(char* pszPath)
{
    char* p = pszPath;
    // Holds the latest place to cut. A plain name such as "a.txt" never moves it, so the whole
    // path is emptied.
    char* pCut = pszPath;
    // The backslashes that begin a network path stay.
    for (int i = 0; i < 2 && *p == '\\'; ++i)
        pCut = ++p;
    while (*p != '\0')
    {
        if (*p == '\\')
            pCut = p;
        else if (*p == ':')
        {
            // Moves the cut behind the root: in "C:\a" it lands on the "a", leaving "C:\". The
            // step at the end of the loop then passes the root's backslash, so it is not taken for
            // a separator.
            pCut = ++p;
            if (*p == '\\')
                ++pCut;
            // For a bare "C:" the pointer is already at the terminator, and another step would
            // leave the string.
            if (*p == '\0')
                break;
        }
        p = const_cast<char*>(NextCharMultiByte(p));
    }
    if (*pCut == '\0')
        return FALSE;
    *pCut = '\0';
    return TRUE;
}

void AddBackslash(std::string& path)
{
    // An empty path becomes a single backslash here, whereas AppendPathComponent adds none to an
    // empty path.
    if (path.empty() || *LastChar(path.c_str()) != '\\')
        path += '\\';
}

BOOL AddBackslash(char* pszPath)
{
    if (*pszPath != '\0' && *LastChar(pszPath) == '\\')
        return TRUE;
    return CopyIfFits(pszPath, std::string(pszPath) + '\\');
}

void RemoveBackslash(std::string& path)
{
    const char* pLast = LastChar(path.c_str());
    if (*pLast == '\\' && !IsRootPath(path.c_str()))
        path.resize(static_cast<size_t>(pLast - path.c_str()));
}

void RemoveBackslash(char* pszPath)
{
    char* pLast = const_cast<char*>(LastChar(pszPath));
    if (*pLast == '\\' && !IsRootPath(pszPath))
        *pLast = '\0';
}

BOOL RenameExtension(char* pszPath, const char* pszExtension)
{
    char* pExtension = const_cast<char*>(FindExtension(pszPath));
    // The new extension replaces the old, so only the part before it counts: 255 + 4 bytes fit,
    // 256 + 4 do not. The extension must bring its own dot.
    if (static_cast<size_t>(pExtension - pszPath) + strlen(pszExtension) >= MAX_PATH)
        return FALSE;
    strcpy(pExtension, pszExtension);
    return TRUE;
}

BOOL IsSameRoot(const char* pszA, const char* pszB)
{
    std::string a = DriveOrShare(pszA), b = DriveOrShare(pszB);
    // Without the first test two relative paths, both with an empty root, would count as the same.
    return !a.empty() && CompareNoCaseMultiByte(a.c_str(), b.c_str()) == 0;
}

void AppendPathComponent(std::string& path, const char* pszName)
{
    if (!path.empty() && *LastChar(path.c_str()) != '\\')
        path += '\\';
    path += pszName;
}

BOOL AppendPathComponent(char* pszPath, const char* pszName)
{
    std::string result = pszPath;
    AppendPathComponent(result, pszName);
    return CopyIfFits(pszPath, result);
}

BOOL CombinePath(char* pszPath, const char* pszRelative)
{
    std::string result = pszPath;
    CombinePath(result, pszRelative);
    return CopyIfFits(pszPath, result);
}

void CombinePath(std::string& path, const char* pszRelative)
{
    // Leading backslashes are dropped, so "\b" joined to "C:\a" gives "C:\a\b" and does not
    // restart at the root.
    while (*pszRelative == '\\')
        ++pszRelative;
    std::string joined = path;
    if (!joined.empty() && *pszRelative != '\0' && *LastChar(path.c_str()) != '\\')
        joined += '\\';
    joined += pszRelative;

    // The root is set apart before the split, so no ".." can reach it.
    size_t nRoot = RootLength(joined.c_str());
    std::vector<std::string> kept;
    for (const std::string& part : SplitComponents(joined.c_str() + nRoot))
    {
        if (part == ".")
            continue;
        // "C:\a\b" with "..\c" keeps "a" and "c" and gives "C:\a\c". With nothing left to remove,
        // a ".." is dropped under a root but kept in a relative path: "a" with "..\..\b" gives
        // "..\b".
        if (part != "..")
            kept.push_back(part);
        else if (!kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (nRoot == 0)
            kept.push_back(part);
    }
    std::string result = joined.substr(0, nRoot);
    // "\\server\share" is the one root that needs a backslash before what follows.
    if (!kept.empty() && !result.empty() && *LastChar(result.c_str()) != '\\' && result.back() != ':')
        result += '\\';
    for (size_t i = 0; i < kept.size(); ++i)
        result += (i > 0 ? "\\" : "") + kept[i];
    // Written last, so pszRelative may point into the path's own text.
    path = result;
}
