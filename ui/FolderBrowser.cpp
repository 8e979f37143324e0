#include "ui/FolderBrowser.h"

PFN_BROWSE_FOR_FOLDER g_pfnBrowseForFolder = SHBrowseForFolderA;

namespace
{
// The shell's allocator, released with the object.
class CShellMalloc
{
public:
    CShellMalloc()
    {
        if (FAILED(SHGetMalloc(&m_pMalloc)))
            m_pMalloc = nullptr;
    }
    ~CShellMalloc()
    {
        if (m_pMalloc != nullptr)
            m_pMalloc->Release();
    }
    CShellMalloc(const CShellMalloc&) = delete;
    CShellMalloc& operator=(const CShellMalloc&) = delete;

    IMalloc* m_pMalloc = nullptr;
};
} // namespace

BrowseResult BrowseForFolder(HWND hOwner, const char* pszTitle, UINT nFlags, BFFCALLBACK pfnCallback,
                             std::string& path)
{
    // Taken before the browser shows: without it the chosen item could not be freed.
    CShellMalloc malloc;
    if (malloc.m_pMalloc == nullptr)
        return browseNoPath;
    BROWSEINFOA info = {};
    info.hwndOwner = hOwner;
    info.lpszTitle = pszTitle;
    info.ulFlags = nFlags;
    info.lpfn = pfnCallback;
    LPITEMIDLIST pidl = g_pfnBrowseForFolder(&info);
    if (pidl == nullptr)
        return browseCancelled;
    char szPath[MAX_PATH] = "";
    BOOL bPath = SHGetPathFromIDListA(pidl, szPath);
    malloc.m_pMalloc->Free(pidl);
    if (!bPath)
        return browseNoPath;
    path = szPath;
    return browseChosen;
}
