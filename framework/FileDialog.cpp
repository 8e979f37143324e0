/*
 * Shows the system's open dialog and unpacks what it returns. The constructor fills m_ofn with
 * pointers into this object's own strings and buffer, DoModal blocks while the dialog runs, and
 * HookProc hands its creation to OnInitDialog. The result stays in m_ofn.lpstrFile, where the path
 * walk reads it.
 */
#include "framework/FileDialog.h"

#include "framework/App.h"
#include "framework/SystemCalls.h"

#include <cstring>

CFileDialog::CFileDialog(const char* pszDefExt, const char* pszFileName, DWORD dwFlags, const char* pszFilter,
                         HWND hParent)
{
    ZeroMemory(&m_ofn, sizeof(m_ofn));
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = hParent;
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = HookProc;
    // HookProc is static and gets this object back from here.
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);

    m_szFileName[0] = '\0';
    if (pszFileName != nullptr)
        lstrcpynA(m_szFileName, pszFileName, MAX_PATH);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;

    if (pszDefExt != nullptr)
    {
        m_strDefExt = pszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt.c_str();
    }
    // "All files (*.*)|*.*||" becomes the pairs of zero-terminated strings the system wants.
    if (pszFilter != nullptr)
    {
        m_strFilter = pszFilter;
        for (char& c : m_strFilter)
        {
            if (c == '|')
                c = '\0';
        }
        // With the terminator of c_str this makes two zeros at the end, even for a filter without
        // "||": "Text|*.txt" becomes "Text", "*.txt", then an empty string.
        m_strFilter += '\0';
        m_ofn.lpstrFilter = m_strFilter.c_str();
    }
}

INT_PTR CFileDialog::DoModal()
{
    if (m_ofn.hwndOwner == nullptr && AfxGetApp() != nullptr)
        m_ofn.hwndOwner = AfxGetApp()->GetMainWindow();
    BOOL bResult = SystemCalls().pfnGetOpenFileName(&m_ofn);
    m_hWndHook = nullptr;
    return bResult ? IDOK : IDCANCEL;
}

BOOL CFileDialog::OnInitDialog()
{
    return TRUE;
}

UINT_PTR CALLBACK CFileDialog::HookProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM lParam)
{
    // In other messages lParam is not the OPENFILENAMEA.
    if (uMsg != WM_INITDIALOG)
        return 0;
    CFileDialog* pThis = reinterpret_cast<CFileDialog*>(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData);
    pThis->m_hWndHook = hDlg;
    try
    {
        return pThis->OnInitDialog();
    }
    catch (...)
    {
        // An exception must not unwind through the system's dialog code that called the hook.
        AfxAbortOnException();
        return 0;
    }
}

const char* CFileDialog::GetStartPosition() const
{
    return m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != '\0' ? m_ofn.lpstrFile : nullptr;
}

std::string CFileDialog::GetNextPathName(const char*& pos) const
{
    const char* pBuffer = m_ofn.lpstrFile;
    const char* pFirstEnd = pBuffer + strlen(pBuffer);
    // One chosen file: its full path, then two zero bytes.
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || pFirstEnd[1] == '\0')
    {
        pos = nullptr;
        return pBuffer;
    }
    // Several: the folder, then each name, then an empty string.
    if (pos == pBuffer)
        pos = pFirstEnd + 1;
    std::string folder(pBuffer);
    std::string name(pos);
    // With "C:\Pics", "a.bmp", "b.bmp" in the buffer, the first call returns C:\Pics\a.bmp and
    // leaves pos at b.bmp; the second returns C:\Pics\b.bmp and sets pos to null, which ends the
    // walk.
    pos += name.size() + 1;
    if (*pos == '\0')
        pos = nullptr;
    // A drive root already ends with its backslash; a trail byte of a double-byte character is no backslash.
    const char* pEnd = folder.c_str() + folder.size();
    const char* pLast = CharPrevA(folder.c_str(), pEnd);
    if (folder.empty() || *pLast != '\\' || pLast + 1 != pEnd)
        folder += '\\';
    return folder + name;
}
