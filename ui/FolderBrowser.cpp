/*
 * Runs the shell's folder browser and turns the picked item into a path, with separate results for
 * a cancel and for an item that has no path.
 */
#include "ui/FolderBrowser.h"

#include "framework/Handle.h"
#include "framework/SystemCalls.h"

BrowseResult BrowseForFolder(HWND hOwner, const char* pszTitle, UINT nFlags, BFFCALLBACK pfnCallback,
                             std::string& path)
{
    // Taken before the browser shows: without it the chosen item could not be freed.
    CItemIdList item;
    if (!item.HasAllocator())
        return browseNoPath;
    BROWSEINFOA info = {};
    info.hwndOwner = hOwner;
    info.lpszTitle = pszTitle;
    info.ulFlags = nFlags;
    info.lpfn = pfnCallback;
    item.Attach(SystemCalls().pfnBrowseForFolder(&info));
    if (item == nullptr)
        return browseCancelled;
    char szPath[MAX_PATH] = "";
    if (!SHGetPathFromIDListA(item, szPath))
        return browseNoPath;
    // The caller's string is written only here, so it keeps its value after a cancel or a failure.
    path = szPath;
    return browseChosen;
}
