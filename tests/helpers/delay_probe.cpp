// Calls into a delay-loaded window library, which a test may have disabled for this process: the framework's report
// ("missing <library>" on the standard output here) and exit code 1 must come instead of an unhandled exception.
//   delay_probe  prints "called" and ends with 0 when the call went through
#include "framework/App.h"

#include <cstdio>

namespace
{
class CProbeApp : public CWinApp
{
public:
    void ReportMissingLibrary(const char* pszLibrary) override
    {
        printf("missing %s\n", pszLibrary);
        fflush(stdout);
    }
};
} // namespace

int main()
{
    CProbeApp app;
    MessageBeep(MB_OK);
    printf("called\n");
    return 0;
}
