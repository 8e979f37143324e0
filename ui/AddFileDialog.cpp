/*
 * Prepares the system's open dialog for choosing several files and relabels its OK button. The
 * dialog structure keeps bare pointers to the title and the name buffer, so both must outlive the
 * modal call.
 */
#include "ui/AddFileDialog.h"

#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"

#include <cstring>

namespace
{
const DWORD kNameBufferSize = 20000;
// Shared by every instance; the modal use allows one at a time.
char g_szNames[kNameBufferSize];
} // namespace

CAddFileDialog::CAddFileDialog()
    : CFileDialog(nullptr, nullptr,
                  OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_ENABLESIZING,
                  LoadStdString(IDS_ADD_FILES_FILTER).c_str()),
      m_strTitle(LoadStdString(IDS_ADD_FILES_TITLE))
{
    m_ofn.lpstrTitle = m_strTitle.c_str();
    // An empty buffer opens the dialog without a proposed name and clears the previous choice.
    memset(g_szNames, 0, sizeof(g_szNames));
    m_ofn.lpstrFile = g_szNames;
    m_ofn.nMaxFile = kNameBufferSize;
}

BOOL CAddFileDialog::OnInitDialog()
{
    std::string text = LoadStdString(IDS_ADD_FILES_OK);
    if (m_ofn.Flags & OFN_EXPLORER)
        SendMessageA(GetParent(m_hWndHook), CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(text.c_str()));
    else
        SetDlgItemTextA(m_hWndHook, IDOK, text.c_str());
    return CFileDialog::OnInitDialog();
}
