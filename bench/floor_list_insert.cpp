// The floor of the folder-delete add command: its rows inserted into a list view of the main window's
// styles with redrawing off, then drawn once.
//   floor_list_insert <rows>  prints "<rows> <microseconds>"
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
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
    char szName[32];
    char szNone[] = "<none>";
    for (int i = 0; i < nRows; ++i)
    {
        snprintf(szName, sizeof szName, "f%05d.txt", i);
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        item.pszText = szName;
        item.lParam = i;
        int nItem = static_cast<int>(SendMessageA(hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMA sub = {};
        sub.iSubItem = 1;
        sub.pszText = szNone;
        SendMessageA(hList, LVM_SETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&sub));
    }
    SendMessageA(hList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hList, nullptr, TRUE);
    UpdateWindow(hList);
    QueryPerformanceCounter(&end);
    long long llUs = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
    printf("%ld %lld\n", static_cast<long>(SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)), llUs);
    DestroyWindow(hFrame);
    ImageList_Destroy(hImages);
    return 0;
}
