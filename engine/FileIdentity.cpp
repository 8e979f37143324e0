#include "engine/FileIdentity.h"

#include "engine/PathRules.h"
#include "engine/SystemInfo.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"

#include <new>
#include <unordered_map>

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
BOOL GetVolumeOf(const char* pszPath, DWORD& dwVolume, BOOL bInFolder)
{
    std::string path = GetCanonicalPath(pszPath);
    if (bInFolder && (!RemoveFileSpec(path) || path.empty()))
        return FALSE;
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

BOOL IsSameVolume(const char* pszSource, const char* pszTarget, BOOL bSourceInFolder, BOOL bTargetInFolder)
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
    return GetVolumeOf(source.c_str(), dwSource, bSourceInFolder) &&
           GetVolumeOf(target.c_str(), dwTarget, bTargetInFolder) && dwSource == dwTarget;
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
