#pragma once

#include <windows.h>

#include <string>

// Platform line, existence tests, messages and error texts.
BOOL IsWindowsNT();
BOOL IsExistingFile(const char* pszPath);
BOOL IsExistingFolder(const char* pszPath);

// Formats string-table entry nId with the arguments (at most 1023 bytes) and shows it under the application's title.
int ShowMessage(UINT nId, UINT nType, ...);
// The system's text for a Win32 error code without its CR LF pairs; empty when the system has none.
std::string GetSystemErrorText(DWORD dwError);

// Path comparison ignoring case, double-byte characters of the ANSI code page compared as units.
BOOL IsSamePath(const char* pszA, const char* pszB);
BOOL IsSameFolder(const char* pszA, const char* pszB);
BOOL HasSameExtension(const char* pszA, const char* pszB);

BOOL GetSpecialFolderPath(HWND hOwner, char* pszPath, int nFolder);
std::string GetSystemFilePath(const char* pszName);

// The path builders return an empty string rather than a path cut to MAX_PATH.
std::string MakeTargetPath(const char* pszSource, const char* pszChosen);
std::string ResolveRelativePath(const char* pszSource, const char* pszTarget);
std::string MakeCopyName(const char* pszPath);
BOOL ExpandToLongPath(std::string& path);

// Copies a path into a MAX_PATH buffer; FALSE, and an empty buffer, when it does not fit.
BOOL CopyPathBuffer(char* pszBuffer, const char* pszPath);
