#pragma once

#include <windows.h>

#include <string>

// Path helpers in the manner of the shell's light-weight path functions, made of kernel calls only: a window-less
// run must not load the shell libraries, which load the window libraries in turn. Paths are ANSI strings, either
// in buffers of MAX_PATH bytes or, for paths of any length, in std::string; a double-byte character of the code
// page (and a UTF-8 sequence) is one unit, so its trail byte is never taken for a backslash.

// The path names an existing file or folder. The system is asked not to show its box for a drive without a medium.
BOOL PathExists(const char* pszPath);
// The last component: after the last \, / or : that something other than a separator follows.
const char* FindFileName(const char* pszPath);
// The extension of the last component, its dot included; the terminator when there is none (a blank or a
// backslash after the last dot means none).
const char* FindExtension(const char* pszPath);
// Neither a drive ("C:") nor a backslash begins the path.
BOOL IsRelativePath(const char* pszPath);
// "\", "X:\", "\\server" and "\\server\share".
BOOL IsRootPath(const char* pszPath);
// Cuts off the last component and the backslash before it; a root stays ("C:\a" gives "C:\"). FALSE when nothing
// was cut.
BOOL RemoveFileSpec(char* pszPath);
BOOL RemoveFileSpec(std::string& path);
// Adds a backslash unless the path ends with one; FALSE, with the path unchanged, when it does not fit.
BOOL AddBackslash(char* pszPath);
void AddBackslash(std::string& path);
// Removes one trailing backslash unless the path is a root.
void RemoveBackslash(char* pszPath);
void RemoveBackslash(std::string& path);
// Replaces the extension of the last component, or adds one; FALSE, with the path unchanged, when it does not fit.
BOOL RenameExtension(char* pszPath, const char* pszExtension);
// Both paths have the same drive or the same network share, in any letter case.
BOOL IsSameRoot(const char* pszA, const char* pszB);
// Appends a name as one more component, with one backslash between ("C:" gives "C:\name"); the name is taken as it
// is, dots included, since a listed name such as "..x" is a name and nothing else. FALSE, with the path unchanged,
// when it does not fit.
BOOL AppendPathComponent(char* pszPath, const char* pszName);
void AppendPathComponent(std::string& path, const char* pszName);
// Appends a relative path and resolves its "." and ".." components and those of the path: a ".." takes away the
// component before it, and never the root. FALSE, with the path unchanged, when the result does not fit.
BOOL CombinePath(char* pszPath, const char* pszRelative);
void CombinePath(std::string& path, const char* pszRelative);
