#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

enum BrowseResult
{
    browseCancelled,
    browseNoPath,   // the chosen item is no file-system folder
    browseChosen,
};

// Shows the system's folder browser; the chosen item is turned into a path and freed with pMalloc.
BrowseResult BrowseForFolder(IMalloc* pMalloc, HWND hOwner, const char* pszTitle, UINT nFlags,
                             BFFCALLBACK pfnCallback, std::string& path);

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
