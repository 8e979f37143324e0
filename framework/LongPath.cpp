/*
 * Runs file operations on ANSI paths through the wide kernel calls, or through the ANSI ones when
 * the table of wide calls is not usable. WideCalls() makes that choice for the whole process from
 * a table filled once, so the answer does not change between two calls. On the wide side a path
 * goes through GetLongPathForm: to UTF-16, then to a full path, then to a prefixed one if it is
 * long. The folder listing keeps a search handle and the kind of calls that opened it, so FindNext
 * needs a successful FindFirst or FindItem before it.
 */
#include "framework/LongPath.h"

#include "framework/Strings.h"
#include "framework/SystemCalls.h"

namespace
{
// Spelled out by hand, so the build does not depend on the Windows headers declaring ReplaceFileW.
typedef BOOL(WINAPI* PFN_REPLACE_FILE_W)(LPCWSTR pszReplaced, LPCWSTR pszReplacement, LPCWSTR pszBackup,
                                         DWORD dwFlags, LPVOID pExclude, LPVOID pReserved);

// The wide file calls, looked up once: they are stubs on 9x/Me, where this table stays empty.
struct CWideCalls
{
    CWideCalls()
    {
        if (!IsNtPlatform())
            return;
        pfnGetFullPathName = GetSystemProc<decltype(pfnGetFullPathName)>("kernel32.dll", "GetFullPathNameW");
        pfnGetFileAttributes = GetSystemProc<decltype(pfnGetFileAttributes)>("kernel32.dll", "GetFileAttributesW");
        pfnSetFileAttributes = GetSystemProc<decltype(pfnSetFileAttributes)>("kernel32.dll", "SetFileAttributesW");
        pfnDeleteFile = GetSystemProc<decltype(pfnDeleteFile)>("kernel32.dll", "DeleteFileW");
        pfnRemoveDirectory = GetSystemProc<decltype(pfnRemoveDirectory)>("kernel32.dll", "RemoveDirectoryW");
        pfnMoveFile = GetSystemProc<decltype(pfnMoveFile)>("kernel32.dll", "MoveFileW");
        pfnMoveFileEx = GetSystemProc<decltype(pfnMoveFileEx)>("kernel32.dll", "MoveFileExW");
        pfnCopyFile = GetSystemProc<decltype(pfnCopyFile)>("kernel32.dll", "CopyFileW");
        pfnCreateFile = GetSystemProc<decltype(pfnCreateFile)>("kernel32.dll", "CreateFileW");
        // Left out of the completeness test below, so a system without it still gets the other
        // wide calls; LongReplaceFile checks this pointer itself.
        pfnReplaceFile = GetSystemProc<PFN_REPLACE_FILE_W>("kernel32.dll", "ReplaceFileW");
        pfnFindFirstFile = GetSystemProc<decltype(pfnFindFirstFile)>("kernel32.dll", "FindFirstFileW");
        pfnFindNextFile = GetSystemProc<decltype(pfnFindNextFile)>("kernel32.dll", "FindNextFileW");
        // Every NT system has these; a table with a gap would mix the two kinds of calls.
        bComplete = pfnGetFullPathName && pfnGetFileAttributes && pfnSetFileAttributes && pfnDeleteFile &&
                    pfnRemoveDirectory && pfnMoveFile && pfnMoveFileEx && pfnCopyFile &&
                    pfnCreateFile && pfnFindFirstFile && pfnFindNextFile;
    }
    BOOL bComplete = FALSE;
    decltype(&GetFullPathNameW) pfnGetFullPathName = nullptr;
    decltype(&GetFileAttributesW) pfnGetFileAttributes = nullptr;
    decltype(&SetFileAttributesW) pfnSetFileAttributes = nullptr;
    decltype(&DeleteFileW) pfnDeleteFile = nullptr;
    decltype(&RemoveDirectoryW) pfnRemoveDirectory = nullptr;
    decltype(&MoveFileW) pfnMoveFile = nullptr;
    decltype(&MoveFileExW) pfnMoveFileEx = nullptr;
    decltype(&CopyFileW) pfnCopyFile = nullptr;
    decltype(&CreateFileW) pfnCreateFile = nullptr;
    PFN_REPLACE_FILE_W pfnReplaceFile = nullptr;
    decltype(&FindFirstFileW) pfnFindFirstFile = nullptr;
    decltype(&FindNextFileW) pfnFindNextFile = nullptr;
};

// Null on 9x/Me.
const CWideCalls* WideCalls()
{
    // Built on the first call and kept until the process ends, so callers may hold the pointer
    // without owning it.
    static const CWideCalls calls;
    return calls.bComplete ? &calls : nullptr;
}

bool StartsWith(const std::wstring& text, const wchar_t* pszStart)
{
    // compare() clamps its range to the text, so a text shorter than the prefix is unequal and
    // needs no length check of its own.
    return text.compare(0, wcslen(pszStart), pszStart) == 0;
}

bool IsSystemForm(const std::wstring& path)
{
    return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") || StartsWith(path, L"\\??\\");
}

// The full path of a wide one; the path itself when the system cannot make it full.
std::wstring MakeFull(const CWideCalls& calls, const std::wstring& path)
{
    // A path in the system's own form is passed on untouched, so any "." or ".." in it stays
    // unresolved.
    if (path.empty() || IsSystemForm(path))
        return path;
    // Called with no buffer, the function returns the size it needs with the terminator; the
    // second call returns the length without it. For "C:\a" that is n = 5, then nFull = 4.
    DWORD n = calls.pfnGetFullPathName(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    DWORD nFull = calls.pfnGetFullPathName(path.c_str(), n, &full[0], nullptr);
    // A result of n or more means the buffer was too small after all, as when another thread
    // changed the current folder between the two calls.
    if (nFull == 0 || nFull >= n)
        return path;
    // Drops the place of the terminator, so that size() is the true length AddLongPathPrefix
    // compares with its limit.
    full.resize(nFull);
    return full;
}

// The long form of a path that may be null (a delete's target).
std::wstring FormOrEmpty(const char* pszPath)
{
    return pszPath != nullptr && *pszPath != '\0' ? GetLongPathForm(pszPath) : std::wstring();
}
} // namespace

size_t GetMaxPathLength()
{
    return WideCalls() != nullptr ? 32767 - 8 : MAX_PATH;
}

size_t GetPathLength(const std::string& path)
{
    // Measures the path as given, without making it full, so a relative path counts only its own
    // characters.
    return WideCalls() != nullptr ? NameToWide(path).size() : path.size();
}

std::wstring AddLongPathPrefix(const std::wstring& fullPath)
{
    // The limit is 260 - 12 = 248: a path of 247 characters stays plain, one of 248 goes on to the
    // prefix.
    if (fullPath.size() < kPlainPathLimit || IsSystemForm(fullPath))
        return fullPath;
    if (fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\' &&
        ((fullPath[0] >= L'A' && fullPath[0] <= L'Z') || (fullPath[0] >= L'a' && fullPath[0] <= L'z')))
        return L"\\\\?\\" + fullPath;
    // The two leading backslashes are replaced, not kept: \\server\share\a becomes
    // \\?\UNC\server\share\a. A third backslash in a row means no server name follows, and the
    // path stays as it is.
    if (StartsWith(fullPath, L"\\\\") && fullPath.size() > 2 && fullPath[2] != L'\\')
        return L"\\\\?\\UNC\\" + fullPath.substr(2);
    return fullPath;
}

std::wstring GetLongPathForm(const char* pszPath)
{
    std::wstring wide = NameToWide(pszPath ? pszPath : "");
    const CWideCalls* pCalls = WideCalls();
    // Without the wide calls the text is only converted, neither made full nor prefixed.
    if (pCalls == nullptr)
        return wide;
    // The path must be full before its length is judged: a short name in a folder of 250
    // characters needs the prefix too. A prefixed relative path would not be resolved at all.
    return AddLongPathPrefix(MakeFull(*pCalls, wide));
}

// Takes the same two steps as MakeFull, but reports a failure instead of falling back to the path
// given; the output string is then left unchanged.
BOOL GetLongFullPath(const char* pszPath, std::string& full)
{
    const CWideCalls* pCalls = WideCalls();
    if (pCalls == nullptr)
    {
        char* pszFilePart = nullptr;
        DWORD n = GetFullPathNameA(pszPath, 0, nullptr, &pszFilePart);
        if (n == 0)
            return FALSE;
        std::string buffer(n, '\0');
        DWORD nFull = GetFullPathNameA(pszPath, n, &buffer[0], &pszFilePart);
        if (nFull == 0 || nFull >= n)
            return FALSE;
        full.assign(buffer.c_str(), nFull);
        return TRUE;
    }
    std::wstring wide = NameToWide(pszPath ? pszPath : "");
    if (wide.empty())
    {
        // No system call has been made at this point, so the error has to be set by hand for the
        // caller to find one.
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    DWORD n = pCalls->pfnGetFullPathName(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return FALSE;
    std::wstring buffer(n, L'\0');
    DWORD nFull = pCalls->pfnGetFullPathName(wide.c_str(), n, &buffer[0], nullptr);
    if (nFull == 0 || nFull >= n)
        return FALSE;
    full = NameFromWide(buffer.c_str(), nFull);
    return TRUE;
}

DWORD LongGetFileAttributes(const char* pszPath)
{
    const CWideCalls* pCalls = WideCalls();
    // The temporary wide string lives until the whole expression ends, so its buffer is valid
    // during the call; the same holds for the calls below. Failure comes back as
    // INVALID_FILE_ATTRIBUTES, which PathExists tests for.
    return pCalls ? pCalls->pfnGetFileAttributes(GetLongPathForm(pszPath).c_str()) : GetFileAttributesA(pszPath);
}

BOOL LongSetFileAttributes(const char* pszPath, DWORD dwAttributes)
{
    const CWideCalls* pCalls = WideCalls();
    return pCalls ? pCalls->pfnSetFileAttributes(GetLongPathForm(pszPath).c_str(), dwAttributes)
                  : SetFileAttributesA(pszPath, dwAttributes);
}

BOOL LongDeleteFile(const char* pszPath)
{
    const CWideCalls* pCalls = WideCalls();
    return pCalls ? pCalls->pfnDeleteFile(GetLongPathForm(pszPath).c_str()) : DeleteFileA(pszPath);
}

BOOL LongRemoveDirectory(const char* pszPath)
{
    const CWideCalls* pCalls = WideCalls();
    return pCalls ? pCalls->pfnRemoveDirectory(GetLongPathForm(pszPath).c_str()) : RemoveDirectoryA(pszPath);
}

BOOL LongMoveFile(const char* pszSource, const char* pszTarget)
{
    const CWideCalls* pCalls = WideCalls();
    // Each path is made full by itself, so a bare target name means the current folder, not the
    // folder of the source.
    return pCalls ? pCalls->pfnMoveFile(GetLongPathForm(pszSource).c_str(), GetLongPathForm(pszTarget).c_str())
                  : MoveFileA(pszSource, pszTarget);
}

// Has the signature and calling convention of MoveFileExA, so a pointer of that function's type
// can hold either.
BOOL WINAPI LongMoveFileEx(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags)
{
    const CWideCalls* pCalls = WideCalls();
    if (pCalls == nullptr)
        return MoveFileExA(pszSource, pszTarget, dwFlags);
    // Kept in a variable because the call needs either its buffer or null. An empty target becomes
    // null as well, so on the wide side it counts as no target, not as an empty name.
    std::wstring target = FormOrEmpty(pszTarget);
    return pCalls->pfnMoveFileEx(GetLongPathForm(pszSource).c_str(), target.empty() ? nullptr : target.c_str(),
                                 dwFlags);
}

BOOL LongCopyFile(const char* pszSource, const char* pszTarget, BOOL bFailIfExists)
{
    const CWideCalls* pCalls = WideCalls();
    return pCalls ? pCalls->pfnCopyFile(GetLongPathForm(pszSource).c_str(), GetLongPathForm(pszTarget).c_str(),
                                        bFailIfExists)
                  : CopyFileA(pszSource, pszTarget, bFailIfExists);
}

// Failure is INVALID_HANDLE_VALUE, not null. The handle belongs to the caller, and child processes
// do not inherit it, as no security attributes are given.
HANDLE LongCreateFile(const char* pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags)
{
    const CWideCalls* pCalls = WideCalls();
    return pCalls ? pCalls->pfnCreateFile(GetLongPathForm(pszPath).c_str(), dwAccess, dwShare, nullptr, dwDisposition,
                                          dwFlags, nullptr)
                  : CreateFileA(pszPath, dwAccess, dwShare, nullptr, dwDisposition, dwFlags, nullptr);
}

BOOL LongReplaceFile(const char* pszReplaced, const char* pszReplacement, DWORD dwFlags)
{
    const CWideCalls* pCalls = WideCalls();
    // The second test is needed on an NT system too, because the table counts as complete without
    // ReplaceFileW.
    if (pCalls == nullptr || pCalls->pfnReplaceFile == nullptr)
    {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return pCalls->pfnReplaceFile(GetLongPathForm(pszReplaced).c_str(), GetLongPathForm(pszReplacement).c_str(),
                                  nullptr, dwFlags, nullptr, nullptr);
}

BOOL CLongFind::FindFirst(const char* pszFolder)
{
    return Start(pszFolder, TRUE);
}

BOOL CLongFind::FindItem(const char* pszPath)
{
    return Start(pszPath, FALSE);
}

// Opens the search and stores its first item. With bPattern the path is a folder whose contents
// are listed; without it the path itself is looked up. When nothing is found, the fields keep the
// values of the item before.
BOOL CLongFind::Start(const char* pszPath, BOOL bPattern)
{
    // Ends an earlier search first, so that one object can be used again without losing its
    // handle.
    Close();
    const CWideCalls* pCalls = WideCalls();
    // Remembered for FindNext, because the two kinds of calls fill different structures.
    m_bWide = pCalls != nullptr;
    if (m_bWide)
    {
        std::wstring pattern = GetLongPathForm(pszPath);
        // "C:\a" becomes "C:\a\*" and "C:\" becomes "C:\*". The prefix was decided without these
        // two characters, and 247 + 2 still stays below MAX_PATH. An empty path gets no backslash
        // and lists the current folder.
        if (bPattern && !pattern.empty() && pattern.back() != L'\\')
            pattern += L'\\';
        WIN32_FIND_DATAW data;
        m_hFind = pCalls->pfnFindFirstFile((bPattern ? pattern + L"*" : pattern).c_str(), &data);
        if (m_hFind != INVALID_HANDLE_VALUE)
            Take(&data, TRUE);
    }
    else
    {
        std::string pattern = pszPath ? pszPath : "";
        // Searches by whole characters, so a trail byte with the value of a backslash does not
        // pass for a closing separator.
        const char* pLast = FindLastCharMultiByte(pattern.c_str(), '\\');
        if (bPattern && !pattern.empty() && (pLast == nullptr || pLast[1] != '\0'))
            pattern += '\\';
        WIN32_FIND_DATAA data;
        m_hFind = FindFirstFileA((bPattern ? pattern + "*.*" : pattern).c_str(), &data);
        if (m_hFind != INVALID_HANDLE_VALUE)
            Take(&data, FALSE);
    }
    return m_hFind != INVALID_HANDLE_VALUE;
}

BOOL CLongFind::FindNext()
{
    if (m_bWide)
    {
        WIN32_FIND_DATAW data;
        // The table cannot be null here, since m_bWide is set only when it was found. On FALSE the
        // last item stays in the fields and the handle stays open until Close, the destructor or a
        // new search.
        if (!WideCalls()->pfnFindNextFile(m_hFind, &data))
            return FALSE;
        Take(&data, TRUE);
        return TRUE;
    }
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(m_hFind, &data))
        return FALSE;
    Take(&data, FALSE);
    return TRUE;
}

void CLongFind::Close()
{
    if (m_hFind != INVALID_HANDLE_VALUE)
        FindClose(m_hFind);
    // Makes a second Close do nothing, as when the destructor runs after an explicit call.
    m_hFind = INVALID_HANDLE_VALUE;
}

// Copies the item out of the caller's local structure. bWide must match the type behind pData,
// since the cast is not checked.
void CLongFind::Take(const void* pData, BOOL bWide)
{
    if (bWide)
    {
        const WIN32_FIND_DATAW* pWide = static_cast<const WIN32_FIND_DATAW*>(pData);
        // The name goes back to the program's form, so it can be appended to a path and given to
        // the calls above.
        m_strName = NameFromWide(pWide->cFileName, wcslen(pWide->cFileName));
        m_dwAttributes = pWide->dwFileAttributes;
        m_dwReparseTag = pWide->dwReserved0;
        return;
    }
    const WIN32_FIND_DATAA* pAnsi = static_cast<const WIN32_FIND_DATAA*>(pData);
    m_strName = pAnsi->cFileName;
    m_dwAttributes = pAnsi->dwFileAttributes;
    m_dwReparseTag = pAnsi->dwReserved0;
}
