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

// TRUE when the target carries a newer file version than the source, which a replace must not overwrite.
BOOL IsNewerVersion(const CFileVersionInfo& target, const CFileVersionInfo& source);
