// The floor of the folder-delete add command and of the start-up's rows: rows inserted into a list view of the main
// window's styles with redrawing off, then drawn once; built with the program's manifest (common controls 6).
//   floor_list_insert <rows>           rows of made-up names
//   floor_list_insert <rows> <folder>  a row for each file and folder below the folder, children first, found by one
//                                      FindFirstFileA walk that builds each one's path, and one for the folder
// prints "<rows in the list> <microseconds> <major version of the common controls>"; with a folder, the walk is
// timed with the rows.
#include "bench/CommonControls.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
char g_szNone[] = "<none>";

void InsertRow(HWND hList, int nItem, const char* pszText)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = nItem;
    item.pszText = const_cast<char*>(pszText);
    item.lParam = nItem;
    int nInserted = static_cast<int>(SendMessageA(hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEMA sub = {};
    sub.iSubItem = 1;
    sub.pszText = g_szNone;
    SendMessageA(hList, LVM_SETITEMTEXTA, nInserted, reinterpret_cast<LPARAM>(&sub));
}

// Inserts a row for each item below the folder, each folder's after its children; the number of rows so far.
int InsertTree(HWND hList, const std::string& folder, int nRows)
{
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return nRows;
    do
    {
        if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0)
            continue;
        std::string path = folder + "\\" + data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            nRows = InsertTree(hList, path, nRows);
        InsertRow(hList, nRows++, path.c_str() + folder.size() + 1);
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    return nRows;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    int nRows = atoi(argv[1]);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    HWND hFrame = CreateWindowExA(0, "STATIC", "floor", WS_POPUP | WS_VISIBLE, 0, 0, 480, 320, nullptr, nullptr,
                                  hInstance, nullptr);
    // The main dialog's list: 219 x 100 dialog units of its 9-point font.
    HWND hList = CreateWindowExA(0, WC_LISTVIEWA, "",
                                 WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER |
                                     LVS_SHAREIMAGELISTS | WS_BORDER | WS_TABSTOP,
                                 10, 27, 383, 163, hFrame, nullptr, hInstance, nullptr);
    if (hList == nullptr)
        return 1;
    HIMAGELIST hImages = ImageList_Create(16, 16, ILC_COLOR4 | ILC_MASK, 8, 0);
    SendMessageA(hList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(hImages));
    SendMessageA(hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.cx = 180;
    for (int i = 0; i < 2; ++i)
    {
        column.pszText = const_cast<char*>(i == 0 ? "Source" : "Target");
        column.iSubItem = i;
        SendMessageA(hList, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    UpdateWindow(hFrame);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    SendMessageA(hList, WM_SETREDRAW, FALSE, 0);
    if (argc == 3)
    {
        std::string folder = argv[2];
        int nItems = InsertTree(hList, folder, 0);
        InsertRow(hList, nItems, folder.substr(folder.find_last_of('\\') + 1).c_str());
    }
    else
    {
        char szName[32];
        for (int i = 0; i < nRows; ++i)
        {
            snprintf(szName, sizeof szName, "f%05d.txt", i);
            InsertRow(hList, i, szName);
        }
    }
    SendMessageA(hList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hList, nullptr, TRUE);
    UpdateWindow(hList);
    QueryPerformanceCounter(&end);
    long long llUs = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
    printf("%ld %lld %lu\n", static_cast<long>(SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)), llUs,
           LoadedCommonControlsMajor());
    DestroyWindow(hFrame);
    ImageList_Destroy(hImages);
    return 0;
}
