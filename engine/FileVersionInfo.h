#pragma once

#include <windows.h>

// The fixed part of a file's version resource; all zero when the file has none.
class CFileVersionInfo
{
public:
    CFileVersionInfo();
    virtual ~CFileVersionInfo();
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    // TRUE when the resource was read and carries the fixed-information signature.
    BOOL Read(const char* pszPath);

    VS_FIXEDFILEINFO m_fixedInfo;
    BYTE* m_pData;
};

// The version library is there: without it no version can be read, so no replace can be checked for a downgrade.
// The first call (or the first Read) loads the library and must be made with the WOW64 redirection on.
BOOL CanReadVersions();

// TRUE when the target carries a newer file version than the source, which a replace must not overwrite.
BOOL IsNewerVersion(const CFileVersionInfo& target, const CFileVersionInfo& source);
