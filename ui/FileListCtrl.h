#pragma once

#include "engine/FileEntry.h"
#include "framework/ListCtrl.h"

#include <string>
#include <unordered_map>

// The main window's list of work: one row per entry, which the row owns and deletes with itself.
class CFileListCtrl : public CListCtrl
{
public:
    CFileListCtrl();
    ~CFileListCtrl() override;

    void InitList();
    int SetShowPath(BOOL bShow);
    int InsertEntry(CFileEntry* pEntry);
    void UpdateEntry(int nItem, CFileEntry* pEntry);
    void UpdateEntryImage(int nItem, CFileEntry* pEntry);
    CFileEntry* GetEntry(int nItem) const;
    BOOL HasEntry(const char* pszSource, const char* pszTarget) const;
    int RemoveSelected();
    int SelectAll();

    BOOL OnReflectedMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    std::string GetNotice() const override;
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    std::string GetSourceText(const CFileEntry* pEntry) const;
    std::string GetTargetText(const CFileEntry* pEntry);
    void OnDeleteItem(NMLISTVIEW* pInfo, LRESULT* pResult);
    void OnContextMenu(POINT point);

    BOOL m_bShowPath;
    // The entries of the rows by their source, so that HasEntry need not compare with every row; a source never
    // changes once the entry exists. It holds one pointer per row inserted by InsertEntry, until the row goes.
    std::unordered_multimap<std::string, CFileEntry*> m_sources;
    std::string m_strNoTarget;
};
