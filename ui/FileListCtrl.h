#pragma once

#include "engine/BatchRun.h"
#include "engine/FileEntry.h"
#include "framework/ListCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

// The main window's list of work: one row per entry, which the list owns from InsertEntry until the row goes.
class CFileListCtrl : public CListCtrl
{
public:
    CFileListCtrl();
    ~CFileListCtrl() override;

    void InitList();
    int SetShowPath(BOOL bShow);
    // The new row's index, or -1 when the list refused it and the entry went with it.
    int InsertEntry(std::unique_ptr<CFileEntry> pEntry);
    // Takes the entries in order, drawn once at the end; FALSE when the list refused one, which and those after
    // it then go.
    BOOL InsertEntries(CEntryArray entries);
    // Runs the rows that are not done, each row's picture following its outcome, drawn once at the end.
    RunOutcome RunEntries(BOOL bAllowDowngrade);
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
    // Drawn row by row, a long list takes minutes under Wine: the work is drawn once, when it ends.
    void WithRedrawOff(const std::function<void()>& work);

    BOOL m_bShowPath;
    // The entries of the rows that InsertEntry made, by their source, so that HasEntry need not compare with
    // every row; a source never changes once the entry exists. Each goes with its row.
    std::unordered_multimap<std::string, std::unique_ptr<CFileEntry>> m_entries;
    std::string m_strNoTarget;
};
