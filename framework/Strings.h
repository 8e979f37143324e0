#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

// Conversions between UTF-16 and the ANSI code page; a character that the code page cannot spell becomes its
// default character. Empty on failure.
std::string WideToAnsi(const WCHAR* pText, size_t nLength);
std::wstring AnsiToWide(const std::string& text);

// Names as the wide file functions give them, in the program's ANSI strings without loss: a UTF-16 unit that the
// code page cannot spell (a Hangul name under code page 936, a lone surrogate under UTF-8) is written as
// kNameEscape and four upper-case hex digits. No file name holds a control character, and the escape's bytes are
// single-byte in every code page, so the path helpers walk it as they walk any name.
const char kNameEscape = '\x01';
std::string NameFromWide(const WCHAR* pName, size_t nLength);
std::string NameFromWide(const std::wstring& name);
// The UTF-16 text of such a string, its escapes undone.
std::wstring NameToWide(const std::string& name);
std::wstring NameToWide(const char* pszName);
// The string holds an escape: a name that the code page cannot show.
BOOL HasNameEscape(const char* pszName);
// The text holds a control character (below 0x20), which no file name holds. A path from outside the program with
// one must be refused before it is used: a kNameEscape in it would be read as an escape and name another file.
BOOL HasControlCharacter(const char* psz);
// For a window or a message: each escaped unit shown as "?", as the system shows a name the code page lacks.
std::string NameForDisplay(const std::string& name);

// printf-style formatting into a string of any length.
std::string FormatString(const char* pszFormat, ...);
std::string FormatStringV(const char* pszFormat, va_list args);

// Cuts s to at most nMaxBytes bytes without splitting a double-byte character.
void TruncateMultiByte(std::string& s, size_t nMaxBytes);

// Searches and comparisons in the ANSI code page that take a double-byte character, and under UTF-8 a whole
// sequence, as one unit. Unlike the runtime's _mbs functions they never step over a terminator that follows a
// lone lead byte.
// The next character: a lead byte with its trail byte is one, a UTF-8 sequence is one; the terminator stays.
const char* NextCharMultiByte(const char* p);
const char* FindCharMultiByte(const char* psz, char c);
const char* FindLastCharMultiByte(const char* psz, char c);
const char* FindTextMultiByte(const char* psz, const char* pszFind);
// Zero when equal, without regard to case as the file system compares names: on the NT line every letter, as
// UTF-16 upper case (A and a, Ä and ä, Σ and σ, Ａ and ａ), escaped units included; on 9x/Me the single-byte
// letters, double-byte characters exactly.
int CompareNoCaseMultiByte(const char* pszA, const char* pszB);
// A key that is the same for every two strings that CompareNoCaseMultiByte finds equal.
std::string FoldCaseMultiByte(const char* psz);
