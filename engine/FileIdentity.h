#pragma once

#include <windows.h>

// Existence tests.
BOOL IsExistingFile(const char* pszPath);
BOOL IsExistingFolder(const char* pszPath);

// Both paths name one file or folder: the same canonical text or, where both exist, the same volume and file
// index. A link and the folder behind it count as one.
BOOL IsSameFileObject(const char* pszA, const char* pszB);
// pszPath lies somewhere inside the folder pszFolder.
BOOL IsInsideFolder(const char* pszPath, const char* pszFolder);
// The source and the target, or while it does not exist the nearest folder above it, lie on one volume. A path
// marked "in folder" was just found to be a plain file or not there: it lies on the volume of the folder above it,
// and is not asked again.
BOOL IsSameVolume(const char* pszSource, const char* pszTarget, BOOL bSourceInFolder = FALSE,
                  BOOL bTargetInFolder = FALSE);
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
// A junction or a symbolic link to a folder.
BOOL IsFolderLink(const char* pszPath);
// A folder link that the system opens only as the folder behind it, so removing or moving "the link" would
// remove or move that folder instead.
BOOL IsLinkOpenedThrough(const char* pszPath);
// A symbolic link to a file. Replacing what the system opens through it would replace the file behind it.
BOOL IsFileLink(const char* pszPath);
// The system refuses to change the file even to a caller with the rights to override its security, as the restart
// has them: what no one may change (an immutable file), not what is in use. Always FALSE on Windows 9x/Me.
BOOL IsChangeRefusedForGood(const char* pszPath);
