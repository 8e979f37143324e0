#pragma once

#include "framework/CommandLine.h"

#include <string>

// The switches reboot, downgrade and processlist, and up to two paths.
class CAppCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    std::string m_strSource;
    std::string m_strTarget;
    BOOL m_bReboot = FALSE;
    BOOL m_bDowngrade = FALSE;
    BOOL m_bProcessList = FALSE;
};
