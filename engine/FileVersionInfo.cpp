#include "engine/FileVersionInfo.h"

#include "engine/Wow64.h"

#include <new>

CFileVersionInfo::CFileVersionInfo() : m_pData(nullptr)
{
    ZeroMemory(&m_fixedInfo, sizeof(m_fixedInfo));
}

CFileVersionInfo::~CFileVersionInfo()
{
    delete[] m_pData;
}

BOOL CFileVersionInfo::Read(const char* pszPath)
{
    const DWORD kSignature = 0xFEEF04BD;
    CWow64RedirectionOff redirectionOff;
    ZeroMemory(&m_fixedInfo, sizeof(m_fixedInfo));
    DWORD dwHandle = 0;
    DWORD dwSize = GetFileVersionInfoSizeA(pszPath, &dwHandle);
    if (dwSize == 0)
        return FALSE;
    delete[] m_pData;
    m_pData = new (std::nothrow) BYTE[dwSize];
    if (m_pData == nullptr)
        return FALSE;
    if (!GetFileVersionInfoA(pszPath, 0, dwSize, m_pData))
        return FALSE;
    void* pFixed = nullptr;
    UINT cbFixed = 0;
    if (!VerQueryValueA(m_pData, "\\", &pFixed, &cbFixed) || pFixed == nullptr || cbFixed < sizeof(m_fixedInfo))
        return FALSE;
    CopyMemory(&m_fixedInfo, pFixed, sizeof(m_fixedInfo));
    return m_fixedInfo.dwSignature == kSignature;
}

BOOL IsNewerVersion(const CFileVersionInfo& target, const CFileVersionInfo& source)
{
    // The high halves compare as signed numbers, so a major version of 0x8000 or more reads as older.
    LONG lTargetMS = static_cast<LONG>(target.m_fixedInfo.dwFileVersionMS);
    LONG lSourceMS = static_cast<LONG>(source.m_fixedInfo.dwFileVersionMS);
    if (lTargetMS != lSourceMS)
        return lTargetMS > lSourceMS;
    return target.m_fixedInfo.dwFileVersionLS > source.m_fixedInfo.dwFileVersionLS;
}
