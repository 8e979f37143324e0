#pragma once

#include "engine/FileEntry.h"
#include "engine/RunOutcome.h"

#include <string>

// The line that a window-less run leaves for whoever started it: what was done, or why it failed, in the program's
// language. WithExitCode ends it with the run's exit code.
std::string DescribeEntryResult(const CFileEntry& entry);
// The failure of an operation on subject with the system's error code; 0 tells no reason.
std::string DescribeFailure(const std::string& subject, DWORD dwError);
std::string DescribeFolderDelete(const char* pszFolder, const RunOutcome& outcome);
std::string DescribePendingRun(const RunOutcome& outcome);
// A path from outside that was refused (GetPathRefusal's nRefusal) before anything was touched.
std::string DescribePathRefusal(const std::string& path, UINT nRefusal);
// Why /processlist changed nothing, or left what it could not read pending, as the window says it on one line.
std::string DescribePendingListLockFailure(DWORD dwError);
std::string DescribePendingListUnread(DWORD dwError);
std::string DescribePendingListNotCleared(DWORD dwError);
// A pair that the run took off the list, could not carry out and could not put back.
std::string DescribePairNotPutBack(const CFileEntry& entry, DWORD dwError);
std::string WithExitCode(const std::string& text, int nExitCode);
