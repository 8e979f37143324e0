#include "framework/CommandLine.h"

#include "framework/Strings.h"
#include "framework/SystemCalls.h"

#include <algorithm>

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL)
{
}

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The program name ends at the first blank outside quotes; backslashes mean nothing in it.
std::string ReadProgramName(const char*& p)
{
    std::string program;
    bool bQuoted = false;
    while (*p != '\0' && (bQuoted || !IsBlank(*p)))
    {
        if (*p == '"')
            bQuoted = !bQuoted;
        else
            program += *p;
        ++p;
    }
    return program;
}

// A run of backslashes: before a quote each pair is one backslash and an odd one left over makes the quote
// a character; elsewhere they stand as they are.
void ReadBackslashes(const char*& p, std::string& arg)
{
    size_t nSlashes = 0;
    for (; *p == '\\'; ++p)
        ++nSlashes;
    if (*p != '"')
    {
        arg.append(nSlashes, '\\');
        return;
    }
    arg.append(nSlashes / 2, '\\');
    if (nSlashes % 2 != 0)
    {
        arg += '"';
        ++p;
    }
}

// One argument, from its first character to the first blank outside quotes.
std::string ReadArgument(const char*& p)
{
    std::string arg;
    bool bQuoted = false;
    while (*p != '\0' && (bQuoted || !IsBlank(*p)))
    {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0')
        {
            arg.append(p, 2);
            p += 2;
        }
        else if (*p == '\\')
        {
            ReadBackslashes(p, arg);
        }
        else if (*p == '"' && bQuoted && p[1] == '"')
        {
            // Two quotes inside quotes are one quote character.
            arg += '"';
            p += 2;
        }
        else if (*p == '"')
        {
            bQuoted = !bQuoted;
            ++p;
        }
        else
        {
            arg += *p++;
        }
    }
    return arg;
}
} // namespace

std::vector<std::string> SplitCommandLine(const char* pszCommandLine)
{
    const char* p = pszCommandLine ? pszCommandLine : "";
    std::vector<std::string> args;
    args.push_back(ReadProgramName(p));
    for (;;)
    {
        while (IsBlank(*p))
            ++p;
        if (*p == '\0')
            return args;
        args.push_back(ReadArgument(p));
    }
}

void ParseCommandLine(CCommandLineInfo& info, const char* pszCommandLine)
{
    std::vector<std::string> args = SplitCommandLine(pszCommandLine);
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        BOOL bLast = i + 1 == args.size();
        if (!arg.empty() && (arg[0] == '/' || arg[0] == '-'))
            info.ParseParam(arg.c_str() + 1, TRUE, bLast);
        else
            info.ParseParam(arg.c_str(), FALSE, bLast);
    }
}

BOOL IsCommandLineWhole()
{
    typedef LPWSTR(WINAPI * PFN_GET_COMMAND_LINE_W)();
    if (!IsNtPlatform())
        return TRUE;
    auto pfnGetCommandLineW = GetSystemProc<PFN_GET_COMMAND_LINE_W>("kernel32.dll", "GetCommandLineW");
    if (pfnGetCommandLineW == nullptr)
        return TRUE;
    const char* pszAnsi = GetCommandLineA();
    const WCHAR* pszWide = pfnGetCommandLineW();
    if (pszAnsi == nullptr || pszWide == nullptr)
        return FALSE;
    // Only the arguments are read: the program may lie in a folder whose name the code page lacks. The escapes
    // hold no blank or quote, so the wide line splits as it was typed.
    std::vector<std::string> ansi = SplitCommandLine(pszAnsi);
    std::vector<std::string> wide = SplitCommandLine(NameFromWide(std::wstring(pszWide)).c_str());
    return ansi.size() == wide.size() && std::equal(ansi.begin() + 1, ansi.end(), wide.begin() + 1);
}
