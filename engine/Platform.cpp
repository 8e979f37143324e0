#include "engine/Platform.h"

#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "resource.h"

#include <shlobj.h>

#include <cstring>
#include <new>
#include <unordered_map>

BOOL IsWindowsNT()
{
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info))
        return FALSE;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

BOOL IsExistingFile(const char* pszPath)
{
    DWORD dwAttributes = GetRealFileAttributes(pszPath ? pszPath : "");
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL IsExistingFolder(const char* pszPath)
{
    DWORD dwAttributes = GetRealFileAttributes(pszPath ? pszPath : "");
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string GetSystemErrorText(DWORD dwError)
{
    char* pBuffer = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, dwError,
                             LANG_USER_DEFAULT, reinterpret_cast<char*>(&pBuffer), 0, nullptr);
    if (n == 0 || pBuffer == nullptr)
        return std::string();
    std::string text(pBuffer, n);
    LocalFree(pBuffer);
    for (size_t i; (i = text.find("\r\n")) != std::string::npos;)
        text.erase(i, 2);
    return text;
}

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

BOOL GetSpecialFolderPath(HWND hOwner, char* pszPath, int nFolder)
{
    CItemIdList item;
    if (!item.HasAllocator())
        return FALSE;
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(hOwner, nFolder, &pidl)) || pidl == nullptr)
        return FALSE;
    item.Attach(pidl);
    return SHGetPathFromIDListA(item, pszPath);
}

std::string GetSystemFilePath(const char* pszName)
{
    // The system folder that the shell names for CSIDL_SYSTEM, asked of the kernel: the shell library, which every
    // start needs this for (sfc.dll), would load the window libraries into a window-less run.
    char szPath[MAX_PATH] = "";
    UINT n = GetSystemDirectoryA(szPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !AppendPathComponent(szPath, pszName))
        return std::string();
    return szPath;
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
struct CFileIdentity
{
    DWORD dwVolume;
    DWORD dwIndexHigh;
    DWORD dwIndexLow;
};

bool operator==(const CFileIdentity& a, const CFileIdentity& b)
{
    return a.dwVolume == b.dwVolume && a.dwIndexHigh == b.dwIndexHigh && a.dwIndexLow == b.dwIndexLow;
}

// Windows 9x/Me opens no folders and gives FAT files no lasting index, so identities are read on the NT line only.
BOOL GetFileIdentity(const char* pszPath, DWORD dwFlags, CFileIdentity& identity)
{
    if (!IsWindowsNT() || pszPath == nullptr || *pszPath == '\0')
        return FALSE;
    // No access asked for: a file that another process holds without sharing opens all the same.
    CHandle file(LongCreateFile(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | dwFlags));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.IsValid() || !GetFileInformationByHandle(file, &info) ||
        (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0))
        return FALSE;
    identity.dwVolume = info.dwVolumeSerialNumber;
    identity.dwIndexHigh = info.nFileIndexHigh;
    identity.dwIndexLow = info.nFileIndexLow;
    return TRUE;
}

// The volumes that a CVolumeReuse keeps, by the folded canonical path of the folder; null when none is alive.
struct CKnownVolumes
{
    DWORD dwThread;
    std::unordered_map<std::string, DWORD> volumes;
};
CKnownVolumes* g_pKnownVolumes = nullptr;

CKnownVolumes* KnownVolumesOfThisThread()
{
    return g_pKnownVolumes != nullptr && g_pKnownVolumes->dwThread == GetCurrentThreadId() ? g_pKnownVolumes : nullptr;
}

// What reading the volume of a path gave: its serial number, the advice to read the folder above it instead (the
// path does not exist, or is a plain file, which lies on the volume of its folder), or no answer.
enum VolumeRead
{
    volumeRead,
    volumeAbove,
    volumeUnknown,
};

VolumeRead ReadVolume(const char* pszPath, DWORD& dwVolume)
{
    // No access asked for: a file that another process holds without sharing opens all the same.
    CHandle file(LongCreateFile(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.IsValid())
    {
        DWORD dwError = GetLastError();
        return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ? volumeAbove : volumeUnknown;
    }
    // Wine answers 0 for a file system that it has no drive for (one mounted after its services started, or a
    // folder of its own, such as /dev/shm behind Z:): that names no volume.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) || info.dwVolumeSerialNumber == 0)
        return volumeUnknown;
    dwVolume = info.dwVolumeSerialNumber;
    return volumeRead;
}

// The answer of ReadVolume with the volume of a plain folder read once. Reading a volume costs the system far more
// than the attributes do, and a plain file lies on the volume of the folder it is listed in, so the walk goes on to
// that folder. A link, and whatever the attributes cannot tell, is read as before.
VolumeRead ReadVolumeReusing(CKnownVolumes& known, const char* pszPath, DWORD& dwVolume)
{
    char chDrive = static_cast<char>(pszPath[0] | 0x20);
    bool bDrivePath = chDrive >= 'a' && chDrive <= 'z' && pszPath[1] == ':' && pszPath[2] == '\\';
    // A folder read once stays what it was until the run moves or removes a folder (Forget): its attributes need not
    // be asked again, which would cost as much as the rest of a registration.
    std::string key = FoldCaseMultiByte(pszPath);
    auto it = bDrivePath ? known.volumes.find(key) : known.volumes.end();
    if (it != known.volumes.end())
    {
        dwVolume = it->second;
        return volumeRead;
    }
    DWORD dwAttributes = LongGetFileAttributes(pszPath);
    if (!bDrivePath || (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT)))
        return ReadVolume(pszPath, dwVolume);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
    {
        DWORD dwError = GetLastError();
        // A missing name would not open either.
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
            return volumeAbove;
        return ReadVolume(pszPath, dwVolume);
    }
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return volumeAbove;
    VolumeRead result = ReadVolume(pszPath, dwVolume);
    if (result != volumeRead)
        return result;
    try
    {
        known.volumes[key] = dwVolume;
    }
    catch (const std::bad_alloc&)
    {
        // Not kept: read again next time.
    }
    return volumeRead;
}

// The volume serial number of the path or, while it does not exist, of the nearest folder above it; FALSE when the
// system names no volume for it.
BOOL GetVolumeOf(const char* pszPath, DWORD& dwVolume)
{
    std::string path = GetCanonicalPath(pszPath);
    CKnownVolumes* pKnown = KnownVolumesOfThisThread();
    for (;;)
    {
        VolumeRead result = pKnown != nullptr ? ReadVolumeReusing(*pKnown, path.c_str(), dwVolume)
                                              : ReadVolume(path.c_str(), dwVolume);
        if (result != volumeAbove)
            return result == volumeRead;
        if (!RemoveFileSpec(path) || path.empty())
            return FALSE;
    }
}

const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
// Devices whose names are longer than the classic three letters.
const char* const kLongDeviceNames[] = {"CLOCK$", "CONIN$", "CONOUT$"};
} // namespace

BOOL IsSameFileObject(const char* pszA, const char* pszB)
{
    if (IsSamePath(GetCanonicalPath(pszA).c_str(), GetCanonicalPath(pszB).c_str()))
        return TRUE;
    CFileIdentity a, b;
    return GetFileIdentity(pszA, 0, a) && GetFileIdentity(pszB, 0, b) && a == b;
}

BOOL IsInsideFolder(const char* pszPath, const char* pszFolder)
{
    std::string above = GetCanonicalPath(pszPath);
    while (RemoveFileSpec(above) && !above.empty())
    {
        if (IsSameFileObject(above.c_str(), pszFolder))
            return TRUE;
    }
    return FALSE;
}

CVolumeReuse::CVolumeReuse() : m_bOwner(FALSE)
{
    if (g_pKnownVolumes != nullptr)
        return;
    g_pKnownVolumes = new (std::nothrow) CKnownVolumes;
    if (g_pKnownVolumes == nullptr)
        return;
    g_pKnownVolumes->dwThread = GetCurrentThreadId();
    m_bOwner = TRUE;
}

CVolumeReuse::~CVolumeReuse()
{
    if (!m_bOwner)
        return;
    delete g_pKnownVolumes;
    g_pKnownVolumes = nullptr;
}

void CVolumeReuse::Forget()
{
    if (CKnownVolumes* pKnown = KnownVolumesOfThisThread())
        pKnown->volumes.clear();
}

BOOL IsSameVolume(const char* pszSource, const char* pszTarget)
{
    std::string source = GetCanonicalPath(pszSource), target = GetCanonicalPath(pszTarget);
    // Windows 9x/Me opens no folders; there a drive letter is a volume.
    if (!IsWindowsNT())
        return IsSameRoot(source.c_str(), target.c_str());
    // Two names in one folder lie on its volume, whatever the system can tell of that.
    if (IsSameFolder(source.c_str(), target.c_str()))
        return TRUE;
    // A volume that the system cannot name counts as another one.
    DWORD dwSource = 0, dwTarget = 0;
    return GetVolumeOf(source.c_str(), dwSource) && GetVolumeOf(target.c_str(), dwTarget) && dwSource == dwTarget;
}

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

BOOL IsFolderLink(const char* pszPath)
{
    std::string path = GetCanonicalPath(pszPath);
    // Behind a trailing backslash the system reports the folder that the link leads to.
    DWORD dwAttributes = GetRealFileAttributes(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

BOOL IsLinkOpenedThrough(const char* pszPath)
{
    if (!IsFolderLink(pszPath))
        return FALSE;
    std::string path = GetCanonicalPath(pszPath);
    CFileIdentity link, behind;
    // A link that cannot be opened as itself (the 9x/Me line opens no folders) may not be taken for itself either.
    if (!GetFileIdentity(path.c_str(), FILE_FLAG_OPEN_REPARSE_POINT, link))
        return TRUE;
    return GetFileIdentity(path.c_str(), 0, behind) && link == behind;
}

BOOL IsCaseOnlyRename(const char* pszSource, const char* pszTarget)
{
    std::string source = GetCanonicalPath(pszSource), target = GetCanonicalPath(pszTarget);
    return !source.empty() && IsSamePath(source.c_str(), target.c_str()) &&
           strcmp(FindFileName(source.c_str()), FindFileName(target.c_str())) != 0;
}

namespace
{
// The path by which the system reaches what the name leads to, without its "\\?\" prefix; empty where the system
// cannot tell (before Windows Vista).
std::string GetFinalPath(const char* pszPath)
{
    // Not in the kernel before Windows Vista, so looked up (the table of replaceable calls holds it).
    auto pfnGetFinalPathName = SystemCalls().pfnGetFinalPathNameByHandle;
    if (pfnGetFinalPathName == nullptr)
        return std::string();
    CHandle file(LongCreateFile(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.IsValid())
        return std::string();
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = pfnGetFinalPathName(file, &final[0], static_cast<DWORD>(final.size()), 0);
    if (n >= final.size())
    {
        final.resize(n + 1);
        n = pfnGetFinalPathName(file, &final[0], static_cast<DWORD>(final.size()), 0);
    }
    if (n == 0 || n >= final.size())
        return std::string();
    std::string path = NameFromWide(final.c_str(), n);
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\" + path.substr(7);
    if (path.compare(0, 4, "\\\\?\\") == 0)
        return path.substr(4);
    return path;
}
} // namespace

BOOL IsFileLink(const char* pszPath)
{
    std::string path = GetCanonicalPath(pszPath);
    CLongFind find;
    if (!find.FindItem(path.c_str()) || (find.m_dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    if ((find.m_dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && find.m_dwReparseTag == IO_REPARSE_TAG_SYMLINK)
        return TRUE;
    // Wine shows a link to a file as a plain file and opens it only as the file behind it: only the path that the
    // system reaches tells, when it is not the folder's with the name in it.
    std::string reached = GetFinalPath(path.c_str());
    std::string above = path;
    if (reached.empty() || !RemoveFileSpec(above))
        return FALSE;
    std::string folder = GetFinalPath(above.c_str());
    if (folder.empty())
        return FALSE;
    if (folder.back() != '\\')
        folder += '\\';
    return !IsSamePath(reached.c_str(), (folder + find.m_strName).c_str());
}

namespace
{
// SeBackupPrivilege and SeRestorePrivilege enabled while it lives, as far as the token has them; the state before
// is put back.
class CBackupPrivileges
{
public:
    CBackupPrivileges() : m_previous(), m_bAdjusted(FALSE)
    {
        HANDLE hToken = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken))
            return;
        m_token.Attach(hToken);
        CPrivileges wanted = {};
        wanted.nCount = 2;
        const char* const names[] = {SE_BACKUP_NAME, SE_RESTORE_NAME};
        for (int i = 0; i < 2; ++i)
        {
            if (!LookupPrivilegeValueA(nullptr, names[i], &wanted.privileges[i].Luid))
                return;
            wanted.privileges[i].Attributes = SE_PRIVILEGE_ENABLED;
        }
        DWORD dwSize = sizeof(m_previous);
        m_bAdjusted = AdjustTokenPrivileges(m_token, FALSE, wanted.Get(), sizeof(m_previous), m_previous.Get(), &dwSize);
    }
    ~CBackupPrivileges()
    {
        if (m_bAdjusted && m_previous.nCount > 0)
            AdjustTokenPrivileges(m_token, FALSE, m_previous.Get(), 0, nullptr, nullptr);
    }
    CBackupPrivileges(const CBackupPrivileges&) = delete;
    CBackupPrivileges& operator=(const CBackupPrivileges&) = delete;

private:
    // TOKEN_PRIVILEGES with room for two.
    struct CPrivileges
    {
        DWORD nCount;
        LUID_AND_ATTRIBUTES privileges[2];
        TOKEN_PRIVILEGES* Get() { return reinterpret_cast<TOKEN_PRIVILEGES*>(this); }
    };
    CHandle m_token;
    CPrivileges m_previous;
    BOOL m_bAdjusted;
};
} // namespace

BOOL IsChangeRefusedForGood(const char* pszPath)
{
    if (!IsWindowsNT())
        return FALSE;
    DWORD dwAttributes = LongGetFileAttributes(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    CBackupPrivileges privileges;
    // Write access is refused to a read-only file whatever the rights, and a rename does not need it.
    DWORD dwAccess = DELETE | (dwAttributes & FILE_ATTRIBUTE_READONLY ? 0 : GENERIC_WRITE);
    CHandle file(LongCreateFile(pszPath, dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    return !file.IsValid() && GetLastError() == ERROR_ACCESS_DENIED;
}
