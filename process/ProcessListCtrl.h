#pragma once

#include "framework/ListCtrl.h"
#include "process/Psapi.h"
#include "process/UseFinder.h"

#include <string>
#include <vector>

// The processes that have one file or folder loaded, open or as their current folder, with the means to end them
// and to close their handles of it.
class CProcessListCtrl : public CListCtrl
{
public:
    CProcessListCtrl() = default;
    ~CProcessListCtrl() override = default;

    void InitList();
    int AddProcess(const char* pszImagePath, DWORD dwProcessId, HMODULE hModuleBase);
    int AddUse(const CFileUse& use);
    void SetItemWarning(int nItem, BOOL bWarning);
    void EndProcess(int nItem);
    void EndSelectedProcesses();
    // bFolder: the path is a folder, so what lies inside it counts too.
    void FindProcesses(const char* pszPath, BOOL bFolder = FALSE);
    // A selected row is one whose file can be freed.
    BOOL HasSelectedOpenRow() const;
    // After one question, closes the handles of the selected open rows in their processes.
    void FreeSelectedFiles();

    CPsapi m_psapi;

protected:
    std::string GetNotice() const override;

private:
    // What a row stands for beyond its texts; one for each row, in the rows' order.
    struct CRowUse
    {
        int nKind;
        std::wstring path;
    };

    DWORD GetProcessId(int nItem) const;
    void Deselect(int nItem);
    int InsertRow(const char* pszImagePath, DWORD dwProcessId, int nKind, const std::wstring& path);
    void RemoveRow(int nItem);
    void RemoveAllRows();
    void RemoveRowsOf(DWORD dwProcessId);
    std::vector<int> SelectedOpenRows() const;
    // 0 when the file is free in the process, else the error that kept it held.
    DWORD FreeFile(int nItem);

    std::vector<CRowUse> m_rowUses;
    int m_nDenied = 0;
    int m_nSkipped = 0;
};
