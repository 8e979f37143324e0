#include "engine/PathRules.h"

#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"

#include <shlobj.h>

#include <cstring>

BOOL IsSamePath(const char* pszA, const char* pszB)
{
    return CompareNoCaseMultiByte(pszA ? pszA : "", pszB ? pszB : "") == 0;
}

BOOL CopyPathBuffer(char* pszBuffer, const char* pszPath)
{
    size_t n = pszPath ? strlen(pszPath) : 0;
    if (n >= MAX_PATH)
    {
        pszBuffer[0] = '\0';
        return FALSE;
    }
    memcpy(pszBuffer, pszPath ? pszPath : "", n + 1);
    return TRUE;
}

namespace
{
// The path is one that the file calls take, its terminator included.
bool FitsPathLimit(const std::string& path)
{
    return GetPathLength(path) < GetMaxPathLength();
}
} // namespace

BOOL IsSpelledPath(const char* pszPath)
{
    std::string path = pszPath ? pszPath : "";
    size_t nStart = path.compare(0, 4, "\\\\?\\") == 0 ? 4 : 0;
    return path.find_first_of("?*", nStart) == std::string::npos;
}

UINT GetPathRefusal(const char* pszPath)
{
    if (HasControlCharacter(pszPath))
        return IDS_INVALID_PATH;
    return IsSpelledPath(pszPath) ? 0 : IDS_NAME_NOT_SPELLED;
}

BOOL IsSameFolder(const char* pszA, const char* pszB)
{
    std::string a = pszA ? pszA : "", b = pszB ? pszB : "";
    RemoveFileSpec(a);
    RemoveFileSpec(b);
    return IsSamePath(a.c_str(), b.c_str());
}

BOOL HasSameExtension(const char* pszA, const char* pszB)
{
    return IsSamePath(FindExtension(pszA ? pszA : ""), FindExtension(pszB ? pszB : ""));
}

std::string MakeTargetPath(const char* pszSource, const char* pszChosen)
{
    std::string target = pszChosen ? pszChosen : "";
    if (!FitsPathLimit(target))
        return std::string();
    if (*FindExtension(target.c_str()) != '\0')
        return target;
    AppendPathComponent(target, FindFileName(pszSource ? pszSource : ""));
    return FitsPathLimit(target) ? target : std::string();
}

std::string ResolveRelativePath(const char* pszSource, const char* pszTarget)
{
    if (pszTarget == nullptr || *pszTarget == '\0' || !IsRelativePath(pszTarget))
        return pszTarget ? pszTarget : "";
    std::string folder = pszSource ? pszSource : "";
    if (!FitsPathLimit(folder))
        return std::string();
    RemoveFileSpec(folder);
    CombinePath(folder, pszTarget);
    return FitsPathLimit(folder) ? folder : std::string();
}

std::string MakeCopyName(const char* pszPath)
{
    std::string name = FormatString(LoadStdString(IDS_COPY_NAME).c_str(), FindFileName(pszPath ? pszPath : ""));
    std::string folder = pszPath ? pszPath : "";
    if (!FitsPathLimit(folder))
        return std::string();
    RemoveFileSpec(folder);
    AppendPathComponent(folder, name.c_str());
    // A bare name would be taken relative to the current folder, where a replace could then be confirmed.
    if (!FitsPathLimit(folder) || IsRelativePath(folder.c_str()))
        return std::string();
    return folder;
}

BOOL ExpandToLongPath(std::string& path)
{
    // The desktop parses an empty name as itself, which would turn a delete into a path.
    if (path.empty())
        return FALSE;
    IShellFolder* pDesktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&pDesktop)) || pDesktop == nullptr)
        return FALSE;
    int nWide = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(nWide > 0 ? nWide : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], nWide);
    LPITEMIDLIST pidl = nullptr;
    HRESULT hr = pDesktop->ParseDisplayName(nullptr, nullptr, &wide[0], nullptr, &pidl, nullptr);
    pDesktop->Release();
    CItemIdList item;
    item.Attach(pidl);
    if (FAILED(hr) || pidl == nullptr)
        return FALSE;
    char szLong[MAX_PATH] = "";
    if (!SHGetPathFromIDListA(item, szLong))
        return FALSE;
    path = szLong;
    return TRUE;
}

std::string GetCanonicalPath(const char* pszPath)
{
    std::string path = pszPath ? pszPath : "";
    std::string full;
    if (path.empty() || !GetLongFullPath(path.c_str(), full))
        return path;
    for (size_t nBefore = 0; nBefore != full.size();)
    {
        nBefore = full.size();
        RemoveBackslash(full);
    }
    return full;
}

namespace
{
const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
// Devices whose names are longer than the classic three letters.
const char* const kLongDeviceNames[] = {"CLOCK$", "CONIN$", "CONOUT$"};
} // namespace

BOOL IsDeviceName(const char* pszPath)
{
    const char* pszName = FindFileName(pszPath ? pszPath : "");
    // The system ignores what follows the first dot or colon, and blanks before it.
    size_t nLength = 0;
    while (pszName[nLength] != '\0' && strchr(".:\\/", pszName[nLength]) == nullptr)
        ++nLength;
    while (nLength > 0 && pszName[nLength - 1] == ' ')
        --nLength;
    // Device names are plain ASCII, so any other byte (a lead byte too) makes no match: the letters are compared
    // here rather than by the locale's comparison, which is slow, and every pair of a run asks twice.
    const size_t kLongest = 7;
    if (nLength < 3 || nLength > kLongest)
        return FALSE;
    char szStem[kLongest + 1] = "";
    for (size_t i = 0; i < nLength; ++i)
        szStem[i] = pszName[i] >= 'a' && pszName[i] <= 'z' ? static_cast<char>(pszName[i] - 'a' + 'A') : pszName[i];
    if (nLength == 4 && szStem[3] >= '1' && szStem[3] <= '9')
        return strncmp(szStem, "COM", 3) == 0 || strncmp(szStem, "LPT", 3) == 0;
    for (const char* pszDevice : kDeviceNames)
    {
        if (strcmp(szStem, pszDevice) == 0)
            return TRUE;
    }
    for (const char* pszDevice : kLongDeviceNames)
    {
        if (strcmp(szStem, pszDevice) == 0)
            return TRUE;
    }
    return FALSE;
}

BOOL HasStreamPart(const char* pszPath)
{
    const char* psz = pszPath ? pszPath : "";
    // The prefixes that hand a path to the system as it stands keep a drive of their own after them.
    if ((psz[0] == '\\' && psz[1] == '\\' && (psz[2] == '?' || psz[2] == '.') && psz[3] == '\\'))
        psz += 4;
    if (((psz[0] | 0x20) >= 'a' && (psz[0] | 0x20) <= 'z') && psz[1] == ':')
        psz += 2;
    // No byte of a double-byte character is a colon, so a plain search is enough.
    return strchr(psz, ':') != nullptr;
}

BOOL IsCaseOnlyRename(const char* pszSource, const char* pszTarget)
{
    std::string source = GetCanonicalPath(pszSource), target = GetCanonicalPath(pszTarget);
    return !source.empty() && IsSamePath(source.c_str(), target.c_str()) &&
           strcmp(FindFileName(source.c_str()), FindFileName(target.c_str())) != 0;
}
