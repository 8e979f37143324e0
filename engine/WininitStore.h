#pragma once

#include "engine/FileEntry.h"

#include <windows.h>

#include <string>

// Appends "target=source" (short paths; NUL or DIRNUL for a delete) to the [Rename] section of WININIT.INI.
BOOL WriteWininitRename(const char* pszSource, const char* pszTarget);
// One entry per usable line of the [Rename] section whose source exists, or is created by an earlier line.
void ReadWininitRenames(CEntryArray& entries);
// Whether a line of the [Rename] section takes the path away (bSource) or creates it.
BOOL IsWininitPath(const char* pszPath, BOOL bSource);
// Moves WININIT.INI aside as WININIT.BAK.
void BackupWininit();

// The Windows folder joined with a file name; empty when the result would not fit in MAX_PATH.
std::string GetWindowsFilePath(const char* pszName);
