#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>

// The system's open dialog, Explorer style with a hook so that the dialog can set itself up;
// with multiple selection the chosen paths are walked with GetStartPosition and GetNextPathName.
class CFileDialog
{
public:
    CFileDialog(const char* pszDefExt, const char* pszFileName, DWORD dwFlags,
                const char* pszFilter, HWND hParent = nullptr);
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    INT_PTR DoModal();
    // Null when nothing was chosen; else the place of the first path.
    const char* GetStartPosition() const;
    std::string GetNextPathName(const char*& pos) const;

    OPENFILENAMEA m_ofn;

protected:
    // The hook's dialog (a child of the system dialog) has just been created.
    virtual BOOL OnInitDialog();
    HWND m_hWndHook = nullptr;

private:
    static UINT_PTR CALLBACK HookProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

    std::string m_strFilter;
    std::string m_strDefExt;
    char m_szFileName[MAX_PATH];
};
