#pragma once

#include "engine/PendingPair.h"

#include <windows.h>

#include <string>
#include <vector>

// Appends "target=source" (short paths; NUL or DIRNUL for a delete) to the [Rename] section of WININIT.INI, the
// one the profile functions read. A target that holds "=" cannot be a key there: ERROR_INVALID_NAME.
BOOL WriteWininitRename(const char* pszSource, const char* pszTarget);
// Every operation line of the [Rename] section, in its order, with the paths in their long form. The lines the
// program can carry out are this process's from then on (taken off at BackupWininit); one it cannot gets its reason
// (dwKeptError) and stays. 0 when the file was read, or is not there; else why it could not be read.
DWORD ReadWininitRenames(CPendingPairs& pairs);
// A line of the last read stays in the section at the next clearing: the program cannot carry it out after all.
void KeepWininitLine(size_t nId);
// Whether a line of the [Rename] section takes the path away (bSource) or creates it.
BOOL IsWininitPath(const char* pszPath, BOOL bSource);
// Copies WININIT.INI to WININIT.BAK and takes off its [Rename] section the lines this process read or wrote;
// every other line stays, also one that another run added meanwhile. FALSE, with the reason as the last error,
// when the backup or the file could not be written: the file is as it was.
BOOL BackupWininit();

// The pieces for a run that writes many lines at once (CDelayedBatch) and for putting a line back: the line that
// WriteWininitRename would write (FALSE, with its error, where it would refuse); a line of the last read (FALSE
// for none); whether a line takes the path away (bSource) or creates it; and the lines appended to the section in
// one write of the file, each marked whether this process registers it (as WriteWininitRename) or
// puts a line of the last read back.
BOOL MakeWininitLine(const char* pszSource, const char* pszTarget, std::string& line);
BOOL GetLoadedWininitLine(size_t nId, std::string& line);
BOOL IsWininitLineOn(const std::string& line, const char* pszPath, BOOL bSource);
BOOL InsertWininitLines(const std::vector<std::string>& lines, const std::vector<bool>& registered);

// The Windows folder joined with a file name; empty when the result would not fit in MAX_PATH.
std::string GetWindowsFilePath(const char* pszName);
