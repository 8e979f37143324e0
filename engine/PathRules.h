#pragma once

#include <windows.h>

#include <string>

// Path comparison ignoring case, double-byte characters of the ANSI code page compared as units.
BOOL IsSamePath(const char* pszA, const char* pszB);
BOOL IsSameFolder(const char* pszA, const char* pszB);
BOOL HasSameExtension(const char* pszA, const char* pszB);

// The path with relative parts resolved and no trailing backslash (a root keeps its own); unchanged when the
// system cannot resolve it within MAX_PATH.
std::string GetCanonicalPath(const char* pszPath);
// The path is spelled as the file system has it: it holds no "?" or "*", which no name holds and which the system
// puts for a character that the ANSI code page lacks (Windows before 10 version 1903); the "\\?\" prefix aside.
BOOL IsSpelledPath(const char* pszPath);
// Why a path from outside the program (the command line, a chooser, a drop, a typed name) cannot be taken: 0 when
// it can, IDS_INVALID_PATH for a control character (HasControlCharacter), IDS_NAME_NOT_SPELLED where it is not
// spelled (IsSpelledPath). Nothing is to be touched for a refused path.
UINT GetPathRefusal(const char* pszPath);
// The last component is a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CLOCK$, CONIN$, CONOUT$), whatever
// extension follows.
BOOL IsDeviceName(const char* pszPath);
// A colon after the drive: the path names a stream of a file (b.txt:s, a.txt::$DATA), not a file.
BOOL HasStreamPart(const char* pszPath);

// Source and target name one path and differ only in the letter case of the last component (readme.txt and
// README.txt): a rename, not an operation onto itself.
BOOL IsCaseOnlyRename(const char* pszSource, const char* pszTarget);

// The path builders return an empty string rather than a path cut to MAX_PATH.
std::string MakeTargetPath(const char* pszSource, const char* pszChosen);
std::string ResolveRelativePath(const char* pszSource, const char* pszTarget);
// Empty when the proposal would not be a full path within MAX_PATH.
std::string MakeCopyName(const char* pszPath);
BOOL ExpandToLongPath(std::string& path);

// Copies a path into a MAX_PATH buffer; FALSE, and an empty buffer, when it does not fit.
BOOL CopyPathBuffer(char* pszBuffer, const char* pszPath);
