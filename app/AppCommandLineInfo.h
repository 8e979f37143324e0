#pragma once

#include "framework/CommandLine.h"

#include <string>

// The switches reboot, downgrade and processlist, the help switches, and up to two paths.
class CAppCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    std::string m_strSource;
    std::string m_strTarget;
    BOOL m_bReboot = FALSE;
    BOOL m_bDowngrade = FALSE;
    BOOL m_bProcessList = FALSE;
    // One of the help requests that Windows users type (/?, -?, /h, -h, /help, --help) was seen: the run shows the
    // usage and does nothing else.
    BOOL m_bHelp = FALSE;
};
