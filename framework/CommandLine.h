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

// The arguments of the ANSI command line carry every character of the ones the program was started with. Under a
// code page that lacks one (Windows before 10 version 1903, a Hangul name under 936) the system put a "?" or a
// like-looking character in its place, so a path there names another file or none. The program's own path is not
// looked at. Always TRUE on 9x/Me, whose command line is ANSI only.
BOOL IsCommandLineWhole();
