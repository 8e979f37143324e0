#pragma once

#include <windows.h>

#include <string>

// Platform line, existence tests and error texts.
BOOL IsWindowsNT();
BOOL IsExistingFile(const char* pszPath);
BOOL IsExistingFolder(const char* pszPath);

// The system's text for a Win32 error code without its CR LF pairs; empty when the system has none.
std::string GetSystemErrorText(DWORD dwError);

// Path comparison ignoring case, double-byte characters of the ANSI code page compared as units.
BOOL IsSamePath(const char* pszA, const char* pszB);
BOOL IsSameFolder(const char* pszA, const char* pszB);
BOOL HasSameExtension(const char* pszA, const char* pszB);

BOOL GetSpecialFolderPath(HWND hOwner, char* pszPath, int nFolder);
std::string GetSystemFilePath(const char* pszName);

// The path with relative parts resolved and no trailing backslash (a root keeps its own); unchanged when the
// system cannot resolve it within MAX_PATH.
std::string GetCanonicalPath(const char* pszPath);
// Both paths name one file or folder: the same canonical text or, where both exist, the same volume and file
// index. A link and the folder behind it count as one.
BOOL IsSameFileObject(const char* pszA, const char* pszB);
// pszPath lies somewhere inside the folder pszFolder.
BOOL IsInsideFolder(const char* pszPath, const char* pszFolder);
// The source and the target, or while it does not exist the nearest folder above it, lie on one volume.
BOOL IsSameVolume(const char* pszSource, const char* pszTarget);
// While one lives, IsSameVolume on its thread reads the volume of each plain folder once: a run that registers
// many files of one folder for the restart would otherwise ask the system each time. Forget whenever a folder is
// moved or removed, since a path may then lead to another volume.
class CVolumeReuse
{
public:
    CVolumeReuse();
    ~CVolumeReuse();
    CVolumeReuse(const CVolumeReuse&) = delete;
    CVolumeReuse& operator=(const CVolumeReuse&) = delete;
    static void Forget();

private:
    BOOL m_bOwner;
};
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
// A junction or a symbolic link to a folder.
BOOL IsFolderLink(const char* pszPath);
// A folder link that the system opens only as the folder behind it, so removing or moving "the link" would
// remove or move that folder instead.
BOOL IsLinkOpenedThrough(const char* pszPath);

// Source and target name one path and differ only in the letter case of the last component (readme.txt and
// README.txt): a rename, not an operation onto itself.
BOOL IsCaseOnlyRename(const char* pszSource, const char* pszTarget);
// A symbolic link to a file. Replacing what the system opens through it would replace the file behind it.
BOOL IsFileLink(const char* pszPath);
// The system refuses to change the file even to a caller with the rights to override its security, as the restart
// has them: what no one may change (an immutable file), not what is in use. Always FALSE on Windows 9x/Me.
BOOL IsChangeRefusedForGood(const char* pszPath);

// The path builders return an empty string rather than a path cut to MAX_PATH.
std::string MakeTargetPath(const char* pszSource, const char* pszChosen);
std::string ResolveRelativePath(const char* pszSource, const char* pszTarget);
// Empty when the proposal would not be a full path within MAX_PATH.
std::string MakeCopyName(const char* pszPath);
BOOL ExpandToLongPath(std::string& path);

// Copies a path into a MAX_PATH buffer; FALSE, and an empty buffer, when it does not fit.
BOOL CopyPathBuffer(char* pszBuffer, const char* pszPath);
