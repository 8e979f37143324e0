#include "ui/FolderBrowser.h"

#include "framework/SystemCalls.h"

BrowseResult BrowseForFolder(IMalloc* pMalloc, HWND hOwner, const char* pszTitle, UINT nFlags,
                             BFFCALLBACK pfnCallback, std::string& path)
{
    BROWSEINFOA info = {};
    info.hwndOwner = hOwner;
    info.lpszTitle = pszTitle;
    info.ulFlags = nFlags;
    info.lpfn = pfnCallback;
    LPITEMIDLIST pidl = SystemCalls().pfnBrowseForFolder(&info);
    if (pidl == nullptr)
        return browseCancelled;
    char szPath[MAX_PATH] = "";
    BOOL bPath = SHGetPathFromIDListA(pidl, szPath);
    pMalloc->Free(pidl);
    if (!bPath)
        return browseNoPath;
    path = szPath;
    return browseChosen;
}
