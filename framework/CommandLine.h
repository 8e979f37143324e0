#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Receives the command line's arguments one by one, left to right.
class CCommandLineInfo
{
public:
    virtual ~CCommandLineInfo() = default;
    // pszParam is the argument without its leading '/' or '-' when bFlag is set.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
};

// Splits a command line the way the C runtime builds argv: blanks separate, quotes group,
// backslashes escape quotes; the first element is the program's own name.
std::vector<std::string> SplitCommandLine(const char* pszCommandLine);

// Hands every argument after the program's name to info.ParseParam: an argument that starts with '/' or '-'
// is a switch and goes without that character.
void ParseCommandLine(CCommandLineInfo& info, const char* pszCommandLine);
