#include "engine/SystemInfo.h"

#include "framework/Handle.h"
#include "framework/Path.h"

#include <shlobj.h>

BOOL IsWindowsNT()
{
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info))
        return FALSE;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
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
