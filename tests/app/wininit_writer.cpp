// Puts one line into WININIT.INI's [Rename] section through the program's own writer, so that a restart
// test can check what the system makes of it. Usage: wininit_writer <source> [target]
// The exit code is 0 when the line is written, else the writer's error code.
#include "engine/WininitStore.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return ERROR_INVALID_PARAMETER;
    if (WriteWininitRename(argv[1], argc > 2 ? argv[2] : nullptr))
        return 0;
    DWORD dwError = GetLastError();
    return dwError != 0 ? static_cast<int>(dwError) : 1;
}
