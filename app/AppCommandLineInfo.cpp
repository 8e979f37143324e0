#include "app/AppCommandLineInfo.h"

#include "framework/Strings.h"

#include <mbstring.h>

#include <algorithm>
#include <cstring>

namespace
{
// Any leading part of the name selects the switch, and so does a longer text that starts with the whole name.
bool MatchesSwitch(const char* pszParam, const char* pszName)
{
    size_t nCompare = std::min(strlen(pszParam), strlen(pszName));
    return _mbsnbicmp(reinterpret_cast<const unsigned char*>(pszParam),
                      reinterpret_cast<const unsigned char*>(pszName), nCompare) == 0;
}

// The whole switch, without its first '/' or '-', in any letter case: "--help" arrives as "-help".
bool IsHelpSwitch(const char* pszParam)
{
    for (const char* pszName : {"?", "h", "help", "-help"})
    {
        if (CompareNoCaseMultiByte(pszParam, pszName) == 0)
            return true;
    }
    return false;
}
} // namespace

void CAppCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL)
{
    if (bFlag)
    {
        if (IsHelpSwitch(pszParam))
            m_bHelp = TRUE;
        else if (MatchesSwitch(pszParam, "reboot"))
            m_bReboot = TRUE;
        else if (MatchesSwitch(pszParam, "downgrade"))
            m_bDowngrade = TRUE;
        else if (MatchesSwitch(pszParam, "processlist"))
            m_bProcessList = TRUE;
        return;
    }
    if (m_strSource.empty())
        m_strSource = pszParam;
    else
        m_strTarget = pszParam;
}
