/* Put in place of the system help program: it carries the hand cursor that the link label copies. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevious, LPSTR pszCommandLine, int nShowCmd)
{
    (void)hInstance;
    (void)hPrevious;
    (void)pszCommandLine;
    (void)nShowCmd;
    return 0;
}
