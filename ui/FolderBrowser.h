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

