#include "framework/CommandLine.h"

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL)
{
}

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::vector<std::string> SplitCommandLine(const char* pszCommandLine)
{
    std::vector<std::string> args;
    const char* p = pszCommandLine ? pszCommandLine : "";

    // The program name ends at the first blank outside quotes; backslashes mean nothing in it.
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
    args.push_back(program);

    for (;;)
    {
        while (IsBlank(*p))
            ++p;
        if (*p == '\0')
            break;

        std::string arg;
        bQuoted = false;
        while (*p != '\0' && (bQuoted || !IsBlank(*p)))
        {
            if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0')
            {
                arg.append(p, 2);
                p += 2;
                continue;
            }
            if (*p == '\\')
            {
                size_t nSlashes = 0;
                while (*p == '\\')
                {
                    ++nSlashes;
                    ++p;
                }
                if (*p == '"')
                {
                    arg.append(nSlashes / 2, '\\');
                    if (nSlashes % 2 != 0)
                    {
                        arg += '"';
                        ++p;
                    }
                }
                else
                {
                    arg.append(nSlashes, '\\');
                }
                continue;
            }
            if (*p == '"')
            {
                if (bQuoted && p[1] == '"')
                {
                    arg += '"';
                    p += 2;
                    continue;
                }
                bQuoted = !bQuoted;
                ++p;
                continue;
            }
            arg += *p++;
        }
        args.push_back(arg);
    }
    return args;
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
