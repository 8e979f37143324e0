#pragma once

#include <windows.h>

#include <string>

// Platform line and error texts.
BOOL IsWindowsNT();

// The system's text for a Win32 error code without its CR LF pairs; empty when the system has none.
std::string GetSystemErrorText(DWORD dwError);

BOOL GetSpecialFolderPath(HWND hOwner, char* pszPath, int nFolder);
std::string GetSystemFilePath(const char* pszName);
