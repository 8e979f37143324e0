#include "engine/Platform.h"

#include "engine/Wow64.h"
#include "framework/App.h"
#include "framework/Strings.h"
#include "resource.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdarg>
#include <cstring>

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

int ShowMessage(UINT nId, UINT nType, ...)
{
    const size_t kMaxMessage = 1024;
    std::string format = LoadStdString(nId);
    va_list args;
    va_start(args, nType);
    std::string text = FormatStringV(format.c_str(), args);
    va_end(args);
    TruncateMultiByte(text, kMaxMessage - 1);
    return AfxMessageBox(text.c_str(), nType);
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

BOOL IsSameFolder(const char* pszA, const char* pszB)
{
    char szA[MAX_PATH], szB[MAX_PATH];
    if (!CopyPathBuffer(szA, pszA) || !CopyPathBuffer(szB, pszB))
        return FALSE;
    PathRemoveFileSpecA(szA);
    PathRemoveFileSpecA(szB);
    return IsSamePath(szA, szB);
}

BOOL HasSameExtension(const char* pszA, const char* pszB)
{
    return IsSamePath(PathFindExtensionA(pszA ? pszA : ""), PathFindExtensionA(pszB ? pszB : ""));
}

BOOL GetSpecialFolderPath(HWND hOwner, char* pszPath, int nFolder)
{
    IMalloc* pMalloc = nullptr;
    if (FAILED(SHGetMalloc(&pMalloc)) || pMalloc == nullptr)
        return FALSE;
    BOOL bResult = FALSE;
    LPITEMIDLIST pidl = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(hOwner, nFolder, &pidl)) && pidl != nullptr)
    {
        bResult = SHGetPathFromIDListA(pidl, pszPath);
        pMalloc->Free(pidl);
    }
    pMalloc->Release();
    return bResult;
}

namespace
{
// Appends one component to a MAX_PATH buffer, refusing what would not fit before the shell gets to cut it.
BOOL AppendComponent(char* pszPath, const char* pszMore)
{
    if (strlen(pszPath) + 1 + strlen(pszMore) >= MAX_PATH)
        return FALSE;
    return PathAppendA(pszPath, pszMore);
}
} // namespace

std::string GetSystemFilePath(const char* pszName)
{
    char szPath[MAX_PATH] = "";
    if (!GetSpecialFolderPath(nullptr, szPath, CSIDL_SYSTEM))
    {
        szPath[0] = '\0';
        if (IsWindowsNT())
        {
            UINT n = GetWindowsDirectoryA(szPath, MAX_PATH);
            if (n > 0 && n < MAX_PATH)
                AppendComponent(szPath, "System32");
            else
                szPath[0] = '\0';
        }
        else
        {
            UINT n = GetSystemDirectoryA(szPath, MAX_PATH);
            if (n == 0 || n >= MAX_PATH)
                szPath[0] = '\0';
        }
    }
    if (!AppendComponent(szPath, pszName))
        return std::string();
    return szPath;
}

std::string MakeTargetPath(const char* pszSource, const char* pszChosen)
{
    char szTarget[MAX_PATH];
    if (!CopyPathBuffer(szTarget, pszChosen))
        return std::string();
    if (*PathFindExtensionA(szTarget) != '\0')
        return szTarget;
    if (!AppendComponent(szTarget, PathFindFileNameA(pszSource ? pszSource : "")))
        return std::string();
    return szTarget;
}

std::string ResolveRelativePath(const char* pszSource, const char* pszTarget)
{
    if (pszTarget == nullptr || *pszTarget == '\0' || !PathIsRelativeA(pszTarget))
        return pszTarget ? pszTarget : "";
    char szFolder[MAX_PATH];
    if (!CopyPathBuffer(szFolder, pszSource))
        return std::string();
    PathRemoveFileSpecA(szFolder);
    if (!AppendComponent(szFolder, pszTarget))
        return std::string();
    return szFolder;
}

std::string MakeCopyName(const char* pszPath)
{
    std::string name = FormatString(LoadStdString(IDS_COPY_NAME).c_str(), PathFindFileNameA(pszPath ? pszPath : ""));
    char szFolder[MAX_PATH];
    if (!CopyPathBuffer(szFolder, pszPath))
        return name;
    PathRemoveFileSpecA(szFolder);
    // A proposal too long for the folder is offered as the bare name, for the user to edit.
    if (!AppendComponent(szFolder, name.c_str()))
        return name;
    return szFolder;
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
    if (FAILED(hr) || pidl == nullptr)
        return FALSE;
    char szLong[MAX_PATH] = "";
    BOOL bResult = SHGetPathFromIDListA(pidl, szLong);
    if (bResult)
        path = szLong;
    IMalloc* pMalloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&pMalloc)) && pMalloc != nullptr)
    {
        pMalloc->Free(pidl);
        pMalloc->Release();
    }
    return bResult;
}
