#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>

// The system's open or save dialog, Explorer style with a hook so that the dialog can set itself up;
// with multiple selection the chosen paths are walked with GetStartPosition and GetNextPathName.
class CFileDialog
{
public:
    CFileDialog(BOOL bOpenFileDialog, const char* pszDefExt, const char* pszFileName, DWORD dwFlags,
                const char* pszFilter, HWND hParent = nullptr);
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    INT_PTR DoModal();
    // Null when nothing was chosen; else the place of the first path.
    const char* GetStartPosition() const;
    std::string GetNextPathName(const char*& pos) const;

    OPENFILENAMEA m_ofn;

    // The system's dialog, replaced only where a test needs a chooser's answer without the dialog.
    typedef BOOL(WINAPI* PFN_GET_FILE_NAME)(OPENFILENAMEA* pOfn);
    static PFN_GET_FILE_NAME s_pfnGetOpenFileName;

protected:
    // The hook's dialog (a child of the system dialog) has just been created.
    virtual BOOL OnInitDialog();
    HWND m_hWndHook = nullptr;

private:
    static UINT_PTR CALLBACK HookProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

    BOOL m_bOpenFileDialog;
    std::string m_strFilter;
    std::string m_strDefExt;
    char m_szFileName[MAX_PATH];
};
