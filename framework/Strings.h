#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

// A string-table text in the resource language (AfxGetResourceLanguage), converted to the ANSI code page;
// empty when the table has no such entry.
std::string LoadStdString(UINT nId);
// The same from the table of exactly this language.
std::string LoadStdString(UINT nId, LANGID wLanguage);

// Conversions between UTF-16 and the ANSI code page; a character that the code page cannot spell becomes its
// default character. Empty on failure.
std::string WideToAnsi(const WCHAR* pText, size_t nLength);
std::wstring AnsiToWide(const std::string& text);

// printf-style formatting into a string of any length.
std::string FormatString(const char* pszFormat, ...);
std::string FormatStringV(const char* pszFormat, va_list args);

// Cuts s to at most nMaxBytes bytes without splitting a double-byte character.
void TruncateMultiByte(std::string& s, size_t nMaxBytes);

// Searches and comparisons in the ANSI code page that take a double-byte character as one unit. Unlike the
// runtime's _mbs functions they never step over a terminator that follows a lone lead byte.
// The next character, as CharNextA steps: a lead byte with its trail byte is one; the terminator stays.
const char* NextCharMultiByte(const char* p);
const char* FindCharMultiByte(const char* psz, char c);
const char* FindLastCharMultiByte(const char* psz, char c);
const char* FindTextMultiByte(const char* psz, const char* pszFind);
// Zero when equal; single-byte letters compare without regard to case, double-byte characters exactly.
int CompareNoCaseMultiByte(const char* pszA, const char* pszB);
// A key that is the same for every two strings that CompareNoCaseMultiByte finds equal.
std::string FoldCaseMultiByte(const char* psz);
