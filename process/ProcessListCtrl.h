#pragma once

#include "framework/ImageList.h"
#include "framework/ListCtrl.h"
#include "process/Psapi.h"

// The processes that have one file loaded, with the means to end them.
class CProcessListCtrl : public CListCtrl
{
public:
    CProcessListCtrl() = default;
    ~CProcessListCtrl() override = default;

    void InitList();
    void InsertColumns();
    int AddProcess(const char* pszImagePath, DWORD dwProcessId, HMODULE hModuleBase);
    void SetItemWarning(int nItem, BOOL bWarning);
    void EndProcess(int nItem);
    void EndSelectedProcesses();
    void FindProcesses(const char* pszPath);
    void CheckProcess(DWORD dwProcessId, const char* pszPath);

    // The control shares the list (LVS_SHAREIMAGELISTS), so this object alone destroys it.
    CImageList m_imageList;
    CPsapi m_psapi;

protected:
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD GetProcessId(int nItem) const;
    void Deselect(int nItem);
};
