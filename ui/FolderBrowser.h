#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

enum BrowseResult
{
    browseCancelled,
    browseNoPath,   // the chosen item is no file-system folder, or the shell has no allocator to free it with
    browseChosen,
};

// Shows the system's folder browser and turns the chosen item into a path.
BrowseResult BrowseForFolder(HWND hOwner, const char* pszTitle, UINT nFlags, BFFCALLBACK pfnCallback,
                             std::string& path);

// The system's browser, replaced only where a test needs a chooser's answer without the dialog.
typedef LPITEMIDLIST(WINAPI* PFN_BROWSE_FOR_FOLDER)(BROWSEINFOA* pInfo);
extern PFN_BROWSE_FOR_FOLDER g_pfnBrowseForFolder;
