#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

// A string-table text in the ANSI code page; empty when the table has no such entry.
std::string LoadStdString(UINT nId);

// printf-style formatting into a string of any length.
std::string FormatString(const char* pszFormat, ...);
std::string FormatStringV(const char* pszFormat, va_list args);

// Cuts s to at most nMaxBytes bytes without splitting a double-byte character.
void TruncateMultiByte(std::string& s, size_t nMaxBytes);
